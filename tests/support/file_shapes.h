#pragma once
// The things other than a sound file that can lie where the program keeps one of its files, each
// made at a path for a test: none of them can be read as the file, and a save must replace each.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace obtest {

enum class FileShape { kNamedPipe, kFolder, kLinkToZero, kLinkToUrandom, kSparseGigabyte, kSocket, kLinkLoop };

struct FileShapeCase {
  const char* name;
  FileShape shape;
  // A save keeps it under "<name>.damaged" instead of renaming over it.
  bool moved_aside;
};

inline constexpr FileShapeCase kFileShapes[] = {
    {"named pipe", FileShape::kNamedPipe, false},
    {"folder", FileShape::kFolder, true},
    {"link to /dev/zero", FileShape::kLinkToZero, false},
    {"link to /dev/urandom", FileShape::kLinkToUrandom, false},
    {"1 GB sparse file", FileShape::kSparseGigabyte, false},
    {"socket", FileShape::kSocket, false},
    {"loop of links", FileShape::kLinkLoop, true},
};

// The file a folder made in a file's place holds, so that a test can see it was kept whole.
inline constexpr const char* kFolderContent = "inside/kept.txt";

// Makes the shape at `path` (whose folder exists) and keeps what it needs alive: a socket's
// descriptor, closed when the object goes.
class PlacedShape {
 public:
  PlacedShape(const std::filesystem::path& path, FileShape shape) {
    namespace fs = std::filesystem;
    switch (shape) {
      case FileShape::kNamedPipe:
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
        break;
      case FileShape::kFolder:
        fs::create_directories(path / fs::path(kFolderContent).parent_path());
        std::ofstream(path / kFolderContent) << "the user's";
        break;
      case FileShape::kLinkToZero: fs::create_symlink("/dev/zero", path); break;
      case FileShape::kLinkToUrandom: fs::create_symlink("/dev/urandom", path); break;
      case FileShape::kSparseGigabyte:
        // Sparse: its size is all that matters, and it costs no disk space.
        std::ofstream(path) << "{}";
        fs::resize_file(path, std::uintmax_t{1} << 30);
        break;
      case FileShape::kSocket: {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          throw std::runtime_error("socket " + path.string());
        }
        break;
      }
      case FileShape::kLinkLoop: fs::create_symlink(path.filename(), path); break;
    }
  }
  ~PlacedShape() {
    if (socket_ >= 0) ::close(socket_);
  }
  PlacedShape(const PlacedShape&) = delete;
  PlacedShape& operator=(const PlacedShape&) = delete;

 private:
  int socket_ = -1;
};

// Whether what lies at `aside` is the shape a test placed at `path`, kept whole: the folder with its
// file, the loop of links as the same link.
inline bool kept_whole(const std::filesystem::path& path, const std::filesystem::path& aside, FileShape shape) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (shape == FileShape::kFolder) return fs::is_regular_file(aside / kFolderContent, ec);
  return fs::is_symlink(aside, ec) && fs::read_symlink(aside, ec) == path.filename();
}

}  // namespace obtest
