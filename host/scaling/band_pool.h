// A few threads that share the bands of one large job with the thread that
// asks for it (a whole picture scaled at once), so that a whole frame costs
// a fraction of one core's time. The workers sleep while there is nothing
// to do: a waiting program costs no CPU. The bands are claimed one at a
// time, the asking thread among the claimers, so a worker that is slow to
// wake on a crowded machine only leaves its share to the others.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pc::scaling {

class BandPool {
 public:
  // `workers` threads besides the caller's, started at the first Run; none
  // where the platform has no threads (the browser build).
  explicit BandPool(int workers) : wanted_(workers) {}
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  // Calls job(band) once for each band 0..count-1, on the workers and on
  // the calling thread, and returns when all are done.
  void Run(int count, const std::function<void(int)>& job);
  // Starts the workers now, ahead of the first Run (they sleep until it).
  void Start();
  // Threads that can take a band, the caller's included.
  int Threads() const { return wanted_ + 1; }

 private:
  void Work();
  // Claims the next band of the job in hand under the lock; -1 for none.
  int Claim();

  int wanted_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0, next_ = 0, running_ = 0;  // bands in all, the next to claim, taken by workers and not done
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pc::scaling
