/*
 * Runs two tasks side by side, with a scope guard that joins the helper on both return and
 * unwinding.
 */
#include "base/beside.h"

#include <exception>
#include <thread>

namespace {
// Joins the helper however the calling thread leaves.
class Joiner {
 public:
  explicit Joiner(std::thread* thread) : mThread(thread) {}
  Joiner(const Joiner&) = delete;
  Joiner& operator=(const Joiner&) = delete;
  ~Joiner() {
    if (mThread->joinable()) mThread->join();
  }

 private:
  std::thread* mThread;
};
}  // namespace

void BASE_RunBeside(const std::function<void()>& side, const std::function<void()>& here) {
  std::thread helper;
  try {
    helper = std::thread(side);
  } catch (const std::exception&) {
    here();
    side();
    return;
  }
  // Destroying a joinable std::thread terminates the program, so the guard must exist before
  // here() can throw.
  Joiner joiner(&helper);
  here();
}
