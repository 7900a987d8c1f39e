// Shared helpers for the tests.
#include "testing/test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "nimbo/error.h"

namespace nimbo::testing {

// mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder, so a
// failure throws and no TempDir exists without its folder.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nimbo-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind silently.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The folder is made before the root check, so path() works and the destructor removes it even
// when nothing gets mounted; mounted_ then stays false and why_not_ holds the reason.
ScratchMount::ScratchMount(std::size_t bytes) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nimbo-mount-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (::geteuid() != 0) {
    why_not_ = "not run as root: a full or read-only disk needs a tmpfs mounted by root";
    return;
  }
  // The size caps the tmpfs, e.g. 65536 for a 64 KiB disk, which is where Fill's writes stop.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ScratchMount::~ScratchMount() {
  // MNT_DETACH unmounts even while files are still open, so remove_all can then delete the folder.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchMount::Fill() const {
  // The filler is never deleted here, so the disk stays full until the mount goes away.
  const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) throw std::runtime_error("cannot create the filler");
  const std::string block(4096, 'f');
  // Whole blocks first, then single bytes into the last partly used page.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

void ScratchMount::MakeReadOnly() const {
  // MS_NOSUID and MS_NODEV are repeated because a remount sets the mount flags anew.
  if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0) {
    throw std::runtime_error(std::string("cannot remount read-only: ") + std::strerror(errno));
  }
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator yields entries in no fixed order; sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Trace: "a\r\nb" gives {"a", "b<no CR LF>"}, "a\r\n" gives {"a"}, and "" gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open or a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Only nimbo::Error is caught; any other exception passes through to the caller.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  // When popen fails, the result keeps status -1 and empty output.
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  int status = pclose(pipe);
  // A command ended by a signal has no exit code, so it reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace nimbo::testing

namespace nimbo {

void PrintTo(const Variant& value, std::ostream* out) {
  *out << TypeName(value.type());
  // Empty, Null and Object show only the type name, strings are quoted, bytes give their count,
  // and every other type gives its ToText form.
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
    case VarType::kObject:
      return;
    case VarType::kString:
      *out << "(\"" << value.str() << "\")";
      return;
    case VarType::kBytes:
      *out << "(" << value.bytes().size() << " bytes)";
      return;
    default:
      *out << "(" << value.ToText() << ")";
      return;
  }
}

}  // namespace nimbo
