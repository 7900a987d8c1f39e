// A property bag stored as a JSON file.
#include "nimbo/json_property_bag.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "files/text_file.h"
#include "nimbo/error.h"
#include "values/utf8_text.h"

namespace nimbo {
namespace {

using nlohmann::json;

// Turns one parsed JSON value into a Variant. An array or object raises 75 naming its key, so one
// bad property fails the whole Load rather than being dropped.
Variant FromJson(const json& value, const std::string& name) {
  switch (value.type()) {
    case json::value_t::null:
      return Variant::Null();
    case json::value_t::boolean:
      return Variant(value.get<bool>());
    case json::value_t::string:
      return Variant(value.get<std::string>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      // An unsigned value above INT64_MAX, such as 18446744073709551615, cannot be a whole Variant
      // and becomes a double. Smaller unsigned values fit int64 and stay whole.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) {
        return Variant(value.get<double>());
      }
      return Variant::Whole(value.get<std::int64_t>());
    case json::value_t::number_float:
      return Variant(value.get<double>());
    default:
      throw Error::WithDetail(err::kPathFileAccess, "Property \"" + name +
                                                        "\" holds a value that is not a text, "
                                                        "number or Boolean");
  }
}

// A text JSON can hold. Other bytes would only fail later, when the bag is written out.
std::string Utf8Text(std::string text) {
  if (!IsValidUtf8(text)) throw Error(err::kTypeMismatch);
  return text;
}

// Empty and Null both become JSON null, so an Empty value loads back as Null. Currency is saved as
// a double, and a date as its text, so it loads back as a string. Bytes and objects leave the
// switch and raise 13.
json ToJsonValue(const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return nullptr;
    case VarType::kBoolean:
      return value.boolean();
    case VarType::kInteger:
      return value.integer();
    case VarType::kLong:
      return value.long_value();
    case VarType::kDouble:
      return value.dbl();
    case VarType::kCurrency:
      return value.currency().ToDouble();
    case VarType::kDate:
    case VarType::kString:
      return Utf8Text(value.ToText());
    case VarType::kBytes:
    case VarType::kObject:
      break;
  }
  throw Error(err::kTypeMismatch);
}

// A property file is a handful of keys; anything much larger is not one.
constexpr std::size_t kMaxPropertyFile = 1 << 20;

// The file's bytes, at most kMaxPropertyFile of them. Raises 75 with the system's reason.
std::string ReadPropertyFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // O_NONBLOCK keeps the open from waiting on a pipe that appeared after Load's file-type check.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    throw Error::WithDetail(err::kPathFileAccess, name + ": " + std::strerror(errno));
  }
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved first because close may overwrite it.
      const int error_number = errno;
      ::close(fd);
      throw Error::WithDetail(err::kPathFileAccess, name + ": " + std::strerror(error_number));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each append, so the text may pass the limit by up to one buffer before the
    // throw. A file of exactly 1 MiB is accepted.
    if (text.size() > kMaxPropertyFile) {
      ::close(fd);
      throw Error::WithDetail(err::kPathFileAccess,
                              fmt::format("{} is larger than {} bytes", name, kMaxPropertyFile));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

// Numbers compare by their double value across kinds, so Integer 0 equals Double 0.0. Two strings
// compare by content. Any other pair falls to the Variant's own ==.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsNumber() && b.IsNumber()) return a.ToDouble() == b.ToDouble();
  if (a.IsString() && b.IsString()) return a.str() == b.str();
  return a == b;
}

JsonPropertyBag JsonPropertyBag::Load(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  // The error_code form does not throw. not_found is tested before ec because a missing file also
  // sets ec, and it should raise file-not-found rather than 75.
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw Error::WithDetail(err::kFileNotFound, name + ": no such file");
  }
  if (ec) throw Error::WithDetail(err::kPathFileAccess, name + ": " + ec.message());
  // Only a plain file: a folder cannot be read, and a pipe or a device could keep the reader
  // waiting or feed it without end.
  if (status.type() == std::filesystem::file_type::directory) {
    throw Error::WithDetail(err::kPathFileAccess, name + " is a folder, not a property file");
  }
  if (status.type() != std::filesystem::file_type::regular) {
    throw Error::WithDetail(err::kPathFileAccess, name + " is not a plain file");
  }
  const std::string text = ReadPropertyFile(path);
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    throw Error::WithDetail(err::kPathFileAccess,
                            fmt::format("{} is not valid JSON (at byte {})", name, e.byte));
  } catch (const json::exception&) {
    // A number past a double's range (1e400), say: well-formed, yet no value to hold.
    throw Error::WithDetail(err::kPathFileAccess, name + " holds a number out of range");
  }
  if (!doc.is_object()) {
    throw Error::WithDetail(err::kPathFileAccess, name + " does not hold a JSON object");
  }
  JsonPropertyBag bag;
  for (const auto& [key, value] : doc.items()) bag.values_[key] = FromJson(value, key);
  return bag;
}

std::string JsonPropertyBag::ToJson() const {
  json doc = json::object();
  for (const auto& [name, value] : values_) doc[name] = ToJsonValue(value);
  // Two-space indentation and a closing newline.
  return doc.dump(2) + "\n";
}

void JsonPropertyBag::Save(const std::filesystem::path& path) const {
  // The text is built before the file is opened, so a value that fails conversion leaves the file
  // on disk untouched.
  const std::string text = ToJson();
  ReplacementFile file(path.string());
  file.Write(text);
  file.Commit();
}

Variant JsonPropertyBag::ReadProperty(const std::string& name, const Variant& default_value) {
  auto it = values_.find(name);
  return it == values_.end() ? default_value : it->second;
}

void JsonPropertyBag::WriteProperty(const std::string& name, const Variant& value,
                                    const Variant& default_value) {
  // Writing the default removes the key, so the file holds only changed properties. A later
  // ReadProperty then returns whatever default its caller passes.
  if (SameValue(value, default_value)) {
    values_.erase(name);
    return;
  }
  // Refuse what cannot be saved before anything changes.
  if (!IsValidUtf8(name)) throw Error(err::kInvalidCall);
  // The result is discarded: the call only raises for values that cannot be saved, which leaves
  // values_ unchanged.
  ToJsonValue(value);
  values_[name] = value;
}

}  // namespace nimbo
