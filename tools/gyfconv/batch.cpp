#include "tools/gyfconv/batch.h"

#include <algorithm>
#include <atomic>
#include <memory>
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
  // Each outcome has a flag of its own that its worker raises and only the
  // calling thread waits on: no lock that every finished job would take, and
  // a wake only when the calling thread is waiting for that very job.
  std::vector<Outcome> outcomes(jobs.size());
  std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[jobs.size()]);
  for (std::size_t i = 0; i < jobs.size(); ++i) finished[i].store(false, std::memory_order_relaxed);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
      outcomes[i] = ConvertFile(jobs[i], options);
      finished[i].store(true, std::memory_order_release);
      finished[i].notify_one();
    }
  };
  std::vector<std::jthread> workers;
  const unsigned count = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1)));
  for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    finished[i].wait(false, std::memory_order_acquire);
    done(i, outcomes[i]);
    outcomes[i] = Outcome{};  // said: its notes need no longer be kept
  }
}

}  // namespace gyfconv
