// std::jthread for gyfconv's PNG writer and deflater in the page: the C++
// library of Debian's emscripten predates it. The page runs each conversion
// on its one thread (its pictures are far below the size whose bands the
// writer deflates on threads of their own), so no thread is ever started
// there; this only lets the writer's code build as it is.
#pragma once
#include <thread>
#include <utility>

#ifndef __cpp_lib_jthread
namespace std {

class jthread : public thread {
 public:
  using thread::thread;
  jthread(jthread&&) noexcept = default;
  jthread& operator=(jthread&& other) noexcept {
    if (joinable()) join();
    thread::operator=(std::move(other));
    return *this;
  }
  ~jthread() {
    if (joinable()) join();
  }
};

}  // namespace std
#endif
