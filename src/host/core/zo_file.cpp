#include "host/core/zo_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/com/utf.h"

namespace zo {
namespace {
// Paths reach the operating system as UTF-8; a zero inside a path makes it unusable.
bool ToPath(std::u16string_view path, std::string* out) {
    if (path.empty() || path.find(u'\0') != path.npos) return false;
    *out = Utf16ToUtf8(path);
    return true;
}

bool FillRandom(unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t got = getrandom(bytes, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string RandomHex128() {
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof bytes)) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}
}  // namespace

File::File(File&& other) noexcept : m_stream(std::exchange(other.m_stream, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_stream = std::exchange(other.m_stream, nullptr);
    }
    return *this;
}

bool File::Open(std::u16string_view path, const char* mode) {
    Close();
    std::string native;
    if (mode == nullptr || !ToPath(path, &native)) return false;
    m_stream = std::fopen(native.c_str(), mode);
    return m_stream != nullptr;
}

void File::Close() {
    if (m_stream != nullptr) std::fclose(std::exchange(m_stream, nullptr));
}

std::size_t File::Read(void* buffer, std::size_t bytes) {
    return m_stream ? std::fread(buffer, 1, bytes, m_stream) : 0;
}

std::size_t File::Write(const void* data, std::size_t bytes) {
    return m_stream ? std::fwrite(data, 1, bytes, m_stream) : 0;
}

bool File::AtEnd() const {
    return m_stream == nullptr || std::feof(m_stream) != 0;
}
bool File::HasError() const {
    return m_stream == nullptr || std::ferror(m_stream) != 0;
}

bool File::Exists(std::u16string_view path) {
    std::string native;
    struct stat info;
    return ToPath(path, &native) && ::stat(native.c_str(), &info) == 0;
}

bool File::Remove(std::u16string_view path) {
    std::string native;
    return ToPath(path, &native) && ::unlink(native.c_str()) == 0;
}

std::int64_t File::Size(std::u16string_view path) {
    std::string native;
    struct stat info;
    if (!ToPath(path, &native) || ::stat(native.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool File::ReadAll(std::u16string_view path, std::string* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    File file;
    if (!file.Open(path, "rb")) return false;
    char chunk[65536];
    std::size_t got;
    while ((got = file.Read(chunk, sizeof chunk)) > 0) bytes->append(chunk, got);
    return !file.HasError();
}

bool File::WriteAll(std::u16string_view path, std::string_view bytes) {
    File file;
    if (!file.Open(path, "wb")) return false;
    bool complete = file.Write(bytes.data(), bytes.size()) == bytes.size();
    return complete && std::fflush(file.m_stream) == 0;
}

HRESULT GenerateFileName(std::u16string_view directory, std::u16string_view prefix,
                         std::u16string_view extension, String* path) {
    if (path == nullptr) return E_POINTER;
    path->clear();
    if (directory.empty() || prefix.find(u'/') != prefix.npos ||
        extension.find(u'/') != extension.npos || prefix.find(u'\0') != prefix.npos ||
        extension.find(u'\0') != extension.npos)
        return E_INVALIDARG;
    std::u16string folder(directory);
    if (folder.back() != u'/') folder.push_back(u'/');
    std::u16string suffix;
    if (!extension.empty()) {
        if (extension.front() != u'.') suffix.push_back(u'.');
        suffix.append(extension);
    }
    // A collision of 128 random bits means the random source is broken; a few tries suffice.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string random = RandomHex128();
        if (random.empty()) return E_FAIL;
        String candidate(folder + std::u16string(prefix) + AsciiToUtf16(random) + suffix);
        std::string native;
        if (!ToPath(candidate, &native)) return E_INVALIDARG;
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            *path = std::move(candidate);
            return S_OK;
        }
        if (errno != EEXIST) return E_FAIL;
    }
    return E_FAIL;
}

String TolvOSDir::GetTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp != nullptr && *tmp != 0) ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return String::FromUtf8(dir);
}

}  // namespace zo
