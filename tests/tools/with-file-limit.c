/* Runs a program whose files cannot grow past a number of bytes, as on a disk that fills there:
 * writes beyond it fail (EFBIG) instead of raising SIGXFSZ, which stays ignored across exec.
 *   with-file-limit BYTES PROGRAM [ARGUMENT ...] */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s BYTES PROGRAM [ARGUMENT ...]\n", argv[0]);
        return 2;
    }
    const rlim_t bytes = (rlim_t)strtoull(argv[1], NULL, 10);
    const struct rlimit limit = {bytes, bytes};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
    {
        perror("setrlimit");
        return 2;
    }
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
