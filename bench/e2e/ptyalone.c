/* The pty alone in C: the same reader as ptyalone.py (one buffer for every read, each cursor
 * position request answered once read), to check that the Python baseline is not the slower
 * of the two. Usage: ptyalone-c [--kernel-defaults] COMMAND [ARGS...] */
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int first = 1;
    const int kernelDefaults = argc > 1 && strcmp(argv[1], "--kernel-defaults") == 0;
    if (kernelDefaults)
        first = 2;
    if (first >= argc)
        return 2;
    struct winsize size = {40, 120, 0, 0};
    int master = -1;
    const pid_t pid = forkpty(&master, NULL, NULL, &size);
    if (pid < 0)
        return 1;
    if (pid == 0) {
        if (!kernelDefaults) {
            struct termios attributes;
            tcgetattr(0, &attributes);
            attributes.c_iflag |= IUTF8;
            tcsetattr(0, TCSANOW, &attributes);
        }
        execvp(argv[first], argv + first);
        _exit(127);
    }
    static char buffer[(1 << 20) + 3];
    size_t tail = 0; /* bytes of a request cut by the end of the last read, kept in front */
    for (;;) {
        const ssize_t count = read(master, buffer + tail, sizeof buffer - tail);
        if (count <= 0)
            break;
        const size_t length = tail + (size_t)count;
        for (size_t at = 0; at + 4 <= length; ++at)
            if (memcmp(buffer + at, "\033[6n", 4) == 0) {
                if (write(master, "\033[1;1R", 6) != 6)
                    return 1;
                at += 3;
            }
        /* Up to three bytes that may begin a request, unless the read ended with one. */
        tail = length >= 4 && memcmp(buffer + length - 4, "\033[6n", 4) == 0 ? 0 : (length < 3 ? length : 3);
        memmove(buffer, buffer + length - tail, tail);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
