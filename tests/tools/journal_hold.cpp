// Holds a journal file the way a writer does (exclusive flock) until a line or end of input
// arrives on stdin. Prints "held" once the lock is taken.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal-hold PATH\n");
    return 2;
  }
  int fd = ::open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::perror("journal-hold");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0 && c != '\n') {
  }
  ::close(fd);
  return 0;
}
