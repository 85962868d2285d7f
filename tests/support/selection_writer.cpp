/*
 * Runs the write on a detached thread that owns both the bytes and the descriptor, so the caller
 * returns at once and must not close the descriptor itself.
 */
#include "support/selection_writer.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace tavrin::test {

void write_selection_bytes(int fd, std::string bytes) {
  std::thread([fd, bytes = std::move(bytes)] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // Blocks the signal in this thread only, so writing to a closed pipe just returns an error.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }).detach();
}

}  // namespace tavrin::test
