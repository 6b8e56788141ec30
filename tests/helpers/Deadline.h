#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace qo::test
{

// Ends the test program with a failure when the scope has not been left in time, so that a step
// that would hang (a read from a FIFO, say) fails the run instead of stalling it.
class Deadline
{
public:
    Deadline(std::chrono::seconds limit, std::string what)
        : watcher(
              [this, limit, what = std::move(what)]
              {
                  std::unique_lock lock(mutex);
                  if (!done.wait_for(lock, limit, [this] { return finished; }))
                  {
                      std::fprintf(stderr, "FAILED: still %s after %d s\n", what.c_str(),
                                   static_cast<int>(limit.count()));
                      std::_Exit(1);
                  }
              })
    {
    }

    ~Deadline()
    {
        {
            const std::scoped_lock lock(mutex);
            finished = true;
        }
        done.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watcher; // last: it starts once the members above exist
};

} // namespace qo::test
