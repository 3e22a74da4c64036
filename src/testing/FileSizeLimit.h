#pragma once
#include <sys/resource.h>

// Stands in for a full disk: while the object lives, no file of this process can grow past the
// given number of bytes (writes past it fail with EFBIG instead of raising SIGXFSZ). Works also
// for root, whom file permissions do not stop.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_saved;
    void (*m_savedHandler)(int);
};
