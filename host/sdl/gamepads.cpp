#include "host/sdl/gamepads.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace pc::sdl {
namespace {

using common::PadControl;

// After a device appears or goes in /dev/input, SDL is pumped at these
// times: udev tells SDL of the pad once its rules have run.
constexpr std::array<std::chrono::milliseconds, 4> PlugLooks = {
    std::chrono::milliseconds(20), std::chrono::milliseconds(100), std::chrono::milliseconds(400),
    std::chrono::milliseconds(1500)};
// A pad whose device the host cannot sleep on is looked at this often.
constexpr auto BlindLook = std::chrono::milliseconds(10);

constexpr std::size_t Index(PadControl c) { return static_cast<std::size_t>(c); }

// Reads a descriptor empty: its news is SDL's to read from a descriptor of
// its own.
void Drain(int fd) {
  char buf[1024];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

struct Gamepads::Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  int device = -1;  // its device, opened again to sleep on; -1 for none
  const common::PadKeys* keys = nullptr;
  // What the pad holds: the d-pad and buttons, and where the stick leans.
  std::array<bool, common::PadControls> buttons{}, stick{}, held{};
  std::array<Clock::time_point, common::PadControls> nextRepeat{};
  ~Pad() {
    if (device >= 0) ::close(device);
    if (controller != nullptr) SDL_GameControllerClose(controller);
  }
};

Gamepads::Gamepads(KeySink& sink) : sink_(sink) {}

Gamepads::~Gamepads() {
  for (std::unique_ptr<Pad>& pad : pads_) pad.reset();
  if (plugging_ >= 0) ::close(plugging_);
  subsystem_.reset();
}

void Gamepads::Open(std::string_view program) {
  if (subsystem_ || common::PadKeysFor(program, 0) == nullptr) return;
  program_ = program;
  auto subsystem = std::make_unique<audio::SdlSubsystem>(SDL_INIT_GAMECONTROLLER);
  if (!subsystem->Ok()) return;  // no pads then, as where none is plugged in
  subsystem_ = std::move(subsystem);
  plugging_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (plugging_ >= 0 && inotify_add_watch(plugging_, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    ::close(plugging_);
    plugging_ = -1;
  }
}

Gamepads::Pad* Gamepads::Find(SDL_JoystickID id) {
  for (std::unique_ptr<Pad>& pad : pads_) {
    if (pad && pad->id == id) return pad.get();
  }
  return nullptr;
}

bool Gamepads::Handle(const SDL_Event& event, Clock::time_point now) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      if (!subsystem_) return true;
      auto free = std::find_if(pads_.begin(), pads_.end(), [](const std::unique_ptr<Pad>& p) { return !p; });
      if (free == pads_.end()) return true;  // two play; a third is not opened
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (controller == nullptr) return true;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      if (Find(id) != nullptr) {  // already open: SDL's count of it goes back
        SDL_GameControllerClose(controller);
        return true;
      }
      auto pad = std::make_unique<Pad>();
      pad->controller = controller;
      pad->id = id;
      pad->keys = common::PadKeysFor(program_, static_cast<int>(free - pads_.begin()));
      if (const char* path = SDL_GameControllerPath(controller); path != nullptr && *path != '\0') {
        pad->device = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      }
      SDL_GameControllerSetPlayerIndex(controller, static_cast<int>(free - pads_.begin()));
      *free = std::move(pad);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      for (std::unique_ptr<Pad>& pad : pads_) {
        if (pad && pad->id == event.cdevice.which) pad.reset();  // what it held ends with it
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* pad = Find(event.cbutton.which);
      if (pad == nullptr) return true;
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      PadControl control;
      switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: control = PadControl::Up; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: control = PadControl::Down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: control = PadControl::Left; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: control = PadControl::Right; break;
        case SDL_CONTROLLER_BUTTON_A: control = PadControl::A; break;
        case SDL_CONTROLLER_BUTTON_B: control = PadControl::B; break;
        case SDL_CONTROLLER_BUTTON_X: control = PadControl::X; break;
        case SDL_CONTROLLER_BUTTON_Y: control = PadControl::Y; break;
        case SDL_CONTROLLER_BUTTON_START: control = PadControl::Start; break;
        default: return true;
      }
      pad->buttons[Index(control)] = down;
      Changed(*pad, now);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* pad = Find(event.caxis.which);
      if (pad == nullptr) return true;
      const int lean = static_cast<int>(common::PadStickThreshold * SDL_JOYSTICK_AXIS_MAX);
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad->stick[Index(PadControl::Left)] = event.caxis.value < -lean;
        pad->stick[Index(PadControl::Right)] = event.caxis.value > lean;
      } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad->stick[Index(PadControl::Up)] = event.caxis.value < -lean;
        pad->stick[Index(PadControl::Down)] = event.caxis.value > lean;
      } else {
        return true;
      }
      Changed(*pad, now);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYBATTERYUPDATED:
      return true;  // the controller's events say it
    default:
      return false;
  }
}

// A control pressed types its key at once and then repeats while held.
void Gamepads::Changed(Pad& pad, Clock::time_point now) {
  for (std::size_t c = 0; c < common::PadControls; ++c) {
    const bool on = pad.buttons[c] || pad.stick[c];
    if (on && !pad.held[c]) {
      sink_.Key((*pad.keys)[c], ModNone);
      pad.nextRepeat[c] = now + std::chrono::nanoseconds(common::PadRepeatDelay);
    }
    pad.held[c] = on;
  }
}

void Gamepads::Repeat(Clock::time_point now) {
  for (std::unique_ptr<Pad>& pad : pads_) {
    if (!pad) continue;
    for (std::size_t c = 0; c < common::PadControls; ++c) {
      // A machine late to look types once for the lost repeats, as a PC's
      // keyboard never sends more than it can.
      if (!pad->held[c] || now < pad->nextRepeat[c]) continue;
      sink_.Key((*pad->keys)[c], ModNone);
      pad->nextRepeat[c] = std::max(pad->nextRepeat[c] + std::chrono::nanoseconds(common::PadRepeatEvery), now);
    }
  }
}

Gamepads::Clock::time_point Gamepads::NextDue(Clock::time_point now) const {
  Clock::time_point next = Clock::time_point::max();
  for (const std::unique_ptr<Pad>& pad : pads_) {
    if (!pad) continue;
    if (pad->device < 0) next = std::min(next, now + BlindLook);
    for (std::size_t c = 0; c < common::PadControls; ++c) {
      if (pad->held[c]) next = std::min(next, pad->nextRepeat[c]);
    }
  }
  for (Clock::time_point look : looks_) next = std::min(next, look);
  return next;
}

std::vector<int> Gamepads::Descriptors() const {
  std::vector<int> fds;
  if (plugging_ >= 0) fds.push_back(plugging_);
  for (const std::unique_ptr<Pad>& pad : pads_) {
    if (pad && pad->device >= 0) fds.push_back(pad->device);
  }
  return fds;
}

bool Gamepads::Woken(const std::vector<int>& readable, Clock::time_point now) {
  bool woken = false;
  for (int fd : readable) {
    if (fd == plugging_) {
      Drain(plugging_);
      looks_.clear();
      for (auto after : PlugLooks) looks_.push_back(now + after);
      woken = true;
      continue;
    }
    for (const std::unique_ptr<Pad>& pad : pads_) {
      if (pad && pad->device == fd) {
        Drain(fd);
        woken = true;
      }
    }
  }
  // The looks after a plug that are due now.
  const std::size_t before = looks_.size();
  std::erase_if(looks_, [&](Clock::time_point look) { return look <= now; });
  return woken || looks_.size() != before;
}

}  // namespace pc::sdl
