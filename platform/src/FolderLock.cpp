// One process per folder: an advisory lock on the folder itself, released by the kernel when the process
// ends however it ends, so a crashed player never leaves a stale lock behind.
#include <kestrin/platform/Platform.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kst::platform {

FolderLock::FolderLock(const std::string& folder) {
    m_descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_descriptor < 0) {
        return;
    }
    if (::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0) {
        m_state = FolderLockState::Held;
        return;
    }
    m_state = errno == EWOULDBLOCK ? FolderLockState::HeldByAnother : FolderLockState::Unavailable;
    release();
}

FolderLock::~FolderLock() {
    release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_state(std::exchange(other.m_state, FolderLockState::Unavailable)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_state = std::exchange(other.m_state, FolderLockState::Unavailable);
    }
    return *this;
}

void FolderLock::release() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

} // namespace kst::platform
