// The invitation and answer codes outside a browser: every form of candidate
// address a browser gives (IPv4, IPv6 in its short forms, mDNS names, other
// names) and every candidate type comes back as the same address, and the
// description built again holds what ICE and DTLS need.
import test from 'node:test';
import assert from 'node:assert/strict';
import { Kind, decode, encode, sessionDescription } from '../../host/web/site/netplay-code.js';

const Fingerprint = Array.from({ length: 32 }, (_, i) => ((i * 37 + 5) & 0xff).toString(16).padStart(2, '0').toUpperCase()).join(':');

function offer(candidates) {
  return ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-', 't=0 0', 'm=application 9 UDP/DTLS/SCTP webrtc-datachannel',
    ...candidates, 'a=ice-ufrag:Ab+/', 'a=ice-pwd:0123456789abcdefghijklmn', 'a=ice-options:trickle',
    `a=fingerprint:sha-256 ${Fingerprint}`, 'a=setup:actpass', 'a=mid:0', 'a=sctp-port:5000', ''].join('\r\n');
}

const ipv6Groups = (text) => {
  const [head, tail = null] = text.split('::');
  const h = head ? head.split(':') : [];
  const t = tail ? tail.split(':') : [];
  const all = tail === null ? h : [...h, ...Array(8 - h.length - t.length).fill('0'), ...t];
  return all.map((g) => parseInt(g, 16));
};

test('every address form and candidate type survives the code', async () => {
  const addresses = ['192.0.2.2', '10.1.255.0', 'fd00::2', '::1', '2001:db8::8:800:200c:417a', 'fe80:1:2:3:4:5:6:7',
    '1::', 'df7224e2-31f5-480d-9fd3-c7a864ab56af.local', 'turn.example.org'];
  const types = ['host', 'srflx', 'prflx', 'relay'];
  const lines = addresses.map((a, i) => `a=candidate:${i} 1 udp ${2113937151 - i} ${a} ${40000 + i} typ ${types[i % 4]}` +
    (i % 4 ? ' raddr 0.0.0.0 rport 0' : '') + ' generation 0 network-cost 999');
  // TCP candidates and second components are left out.
  lines.push('a=candidate:9 1 tcp 1518280447 192.0.2.2 9 typ host tcptype active');
  lines.push('a=candidate:10 2 udp 2113937150 192.0.2.2 40010 typ host');
  const code = await encode(Kind.Invitation, offer(lines));
  assert.match(code, /^[A-Za-z0-9_-]+$/);
  const parts = await decode(Kind.Invitation, code);
  assert.equal(parts.ufrag, 'Ab+/');
  assert.equal(parts.pwd, '0123456789abcdefghijklmn');
  assert.equal(parts.setup, 'actpass');
  assert.equal(parts.candidates.length, addresses.length);
  parts.candidates.forEach((c, i) => {
    const want = addresses[i];
    if (want.includes(':')) assert.deepEqual(ipv6Groups(c.address), ipv6Groups(want), want);
    else assert.equal(c.address, want);
    assert.equal(c.port, 40000 + i);
    assert.equal(c.priority, 2113937151 - i);
    assert.equal(c.type, types[i % 4]);
  });
  const sdp = sessionDescription(parts);
  assert.ok(sdp.includes(`a=fingerprint:sha-256 ${Fingerprint}\r\n`));
  assert.ok(sdp.includes('a=candidate:1 1 udp 2113937151 192.0.2.2 40000 typ host\r\n'));
  assert.ok(sdp.includes('a=ice-ufrag:Ab+/\r\na=ice-pwd:0123456789abcdefghijklmn\r\n'));
});

test('an answer knows its invitation, and a description without ICE makes no code', async () => {
  const invitation = await decode(Kind.Invitation, await encode(Kind.Invitation, offer([])));
  const other = { ...invitation, pwd: 'another-password-of-24ch' };
  const code = await encode(Kind.Answer, offer([]).replace('actpass', 'active'), invitation);
  assert.equal((await decode(Kind.Answer, code, invitation)).setup, 'active');
  await assert.rejects(decode(Kind.Answer, code, other), /for another invitation/);
  await assert.rejects(decode(Kind.Invitation, code), /an answer code, not an invitation/);
  await assert.rejects(encode(Kind.Invitation, offer([]).replace(/a=ice-pwd.*\r\n/, '')), /without ICE/);
});
