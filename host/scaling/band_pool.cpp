/*
 * Hands out the band numbers of one job under a mutex, while the bands themselves run unlocked.
 * Run publishes the job and raises the generation, which wakes the workers to claim beside the
 * caller. There is one job slot, so calls to Run must not overlap.
 */
#include "host/scaling/band_pool.h"

namespace pc::scaling {

BandPool::~BandPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// A worker that wakes after Run has cleared the job gets -1 and sleeps again.
int BandPool::Claim() { return job_ != nullptr && next_ < count_ ? next_++ : -1; }

void BandPool::Start() {
#ifdef __EMSCRIPTEN__
  wanted_ = 0;
#endif
  if (wanted_ > 0 && threads_.empty()) {
    for (int i = 0; i < wanted_; ++i) threads_.emplace_back([this] { Work(); });
  }
}

void BandPool::Run(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (count > 1) Start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    ++generation_;
  }
  if (!threads_.empty()) wake_.notify_all();
  for (;;) {
    int band;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      band = Claim();
    }
    if (band < 0) break;
    job(band);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Workers may still be using the caller's job, so Run must not return before their count is
  // zero.
  finished_.wait(lock, [&] { return running_ == 0; });
  job_ = nullptr;
}

void BandPool::Work() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    for (int band = Claim(); band >= 0; band = Claim()) {
      ++running_;
      const std::function<void(int)>& job = *job_;
      lock.unlock();
      job(band);
      lock.lock();
      if (--running_ == 0) finished_.notify_one();
    }
  }
}

}  // namespace pc::scaling
