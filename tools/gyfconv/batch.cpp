#include "tools/gyfconv/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "tools/gyfconv/file_io.h"

namespace gyfconv {

Outcome ConvertFile(const Job& job, const ConvertOptions& options) {
  Outcome outcome;
  try {
    if (!job.from || !CanRead(*job.from)) {
      throw UsageError("its extension names no format gyfconv reads: give --from (formats: " + KnownFormats() + ")");
    }
    const std::vector<Byte> input = ReadInputFile(job.input);
    const std::vector<Byte> output = Convert(*job.from, job.to, input, options, outcome.notes);
    WriteOutputFile(job.output, output, job.force);
  } catch (const InputError& e) {
    outcome.code = ExitBadInput;
    outcome.error = e.what();
  } catch (const UsageError& e) {
    outcome.code = ExitUsage;
    outcome.error = e.what();
  } catch (const FileError& e) {
    outcome.code = ExitFile;
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.code = ExitFile;
    outcome.error = "out of memory";
  }
  return outcome;
}

void ConvertFiles(const std::vector<Job>& jobs, const ConvertOptions& options, unsigned threads,
                  const std::function<void(std::size_t, const Outcome&)>& done) {
  std::vector<Outcome> outcomes(jobs.size());
  std::vector<char> finished(jobs.size(), 0);
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      Outcome outcome = ConvertFile(jobs[i], options);
      std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      finished[i] = 1;
      ready.notify_one();
    }
  };
  std::vector<std::jthread> workers;
  const unsigned count = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1)));
  for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return finished[i] != 0; });
    const Outcome outcome = std::move(outcomes[i]);
    lock.unlock();
    done(i, outcome);
  }
}

}  // namespace gyfconv
