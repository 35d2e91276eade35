#pragma once

#include <unistd.h>

// Owns a file descriptor and closes it when it goes out of scope (a negative one is none).
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd) : m_fd(fd) {}
    ~UniqueDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};
