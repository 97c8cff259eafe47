#include "driver/options.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "base/out.h"
#include "checkpoint/identity.h"
#include "driver/nearest.h"
#include "engine/counting.h"
#include "hashing/added.h"
#include "hashing/catalogue.h"
#include "hashing/library.h"
#include "report/names.h"

namespace hoppath {
namespace {

// Every option parse_options reads, and the words read only when they are the one argument:
// the names an argument that is none of them is held against.
constexpr const char* kOptionNames[] = {"--checkpoint", "--every",   "--hash",
                                        "--hash-lib",   "--pairs",   "--progress",
                                        "--help",       "--version", "-h"};
constexpr const char* kAloneWords[] = {"--help", "--version", "-h"};

bool among(std::string_view name, std::span<const char* const> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// kOptionNames, and --threads where the program takes it.
std::vector<const char*> option_names(const options& o) {
  std::vector<const char*> names(std::begin(kOptionNames), std::end(kOptionNames));
  if (o.takes_threads) names.push_back("--threads");
  if (o.takes_memory) names.push_back("--memory");
  return names;
}

// The refusal of an argument that begins with '-' where no plain argument can: not one of the
// options, or one of them but `after` the SQUARE (COUNT) that ends them.
std::string misplaced(const char* arg, const char* after, const options& o) {
  const std::string_view name(arg, std::strcspn(arg, "="));
  const std::vector<const char*> names = option_names(o);
  if (among(name, kAloneWords)) {
    return std::string(name) + " goes alone: " + o.program + " " + std::string(name);
  }
  if (after != nullptr && among(name, names)) {
    return std::string(arg) + " is after " + after + ": options go in front of SQUARE COUNT";
  }
  const char* near = nearest_name(name, names);
  return std::string(arg) + " is not an option" +
         (near != nullptr ? std::string("; did you mean ") + near + "?"
                          : "; " + std::string(o.program) + " --help lists them");
}

// The value of option `name` at argv[*i], as `--name VALUE` or `--name=VALUE`, advancing *i
// past it; nullptr if argv[*i] is not that option. `missing` is set when the value is absent.
const char* value_of(const char* name, int argc, char** argv, int* i, bool* missing) {
  const char* a = argv[*i];
  const size_t n = std::strlen(name);
  if (std::strncmp(a, name, n) != 0) return nullptr;
  if (a[n] == '=') {
    ++*i;
    return a + n + 1;
  }
  if (a[n] != '\0') return nullptr;
  if (*i + 1 >= argc) {
    *missing = true;
    return nullptr;
  }
  *i += 2;
  return argv[*i - 1];
}

// Digits only, and few enough for any spacing of saves or progress lines a run could want (up
// to 317 years).
bool parse_whole(const char* text, uint64_t* value) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > 10) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool parse_size(const char* text, uint64_t* bytes) {
  const char* p = text;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v > (~uint64_t{0} >> 4) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p == text) return false;
  int shift = 0;
  if (*p != '\0') {
    const char* units = "KMGT";
    const char* u = std::strchr(units, *p);
    if (u == nullptr) return false;
    shift = 10 * int(u - units + 1);
    ++p;
    if (std::strcmp(p, "iB") == 0 || std::strcmp(p, "B") == 0) p += std::strlen(p);
    if (*p != '\0') return false;
  }
  if (shift != 0 && v > (~uint64_t{0} >> shift)) return false;
  *bytes = v << shift;
  return true;
}

namespace {

bool taken(const added_set& added, const char* name) {
  for (const char* five : kFunctionNames) {
    if (std::strcmp(five, name) == 0) return true;
  }
  for (int a = 0; a < added.count; ++a) {
    if (added[a].name == name) return true;
  }
  return false;
}

std::string add(added_set& added, const char* name, const std::string& source, hash_fn fn) {
  if (taken(added, name)) {
    return std::string(name) + " is measured already: each function can be added once";
  }
  if (!added.add(name, source, fn)) {
    return "at most " + std::to_string(kMaxAdded) + " functions can be added";
  }
  return "";
}

}  // namespace

std::string parse_options(int argc, char** argv, options& o) {
  int i = 1;
  bool every_given = false;
  while (i < argc) {
    bool missing = false;
    if (const char* v = value_of("--checkpoint", argc, argv, &i, &missing)) {
      if (v[0] == '\0') return "--checkpoint needs a file name";
      if (!o.checkpoint.empty()) return "--checkpoint is given twice; a run has one checkpoint";
      o.checkpoint = v;
      continue;
    }
    if (missing) return "--checkpoint needs a file name";
    if (const char* v = value_of("--every", argc, argv, &i, &missing)) {
      if (every_given) return "--every is given twice; a run has one spacing of saves";
      if (!parse_whole(v, &o.every)) {
        return "--every needs a whole number of seconds, not \"" + std::string(v) + "\"";
      }
      every_given = true;
      continue;
    }
    if (missing) return "--every needs a whole number of seconds";
    // How progress is shown changes nothing on stdout: a resume may show it otherwise.
    if (const char* v = value_of("--progress", argc, argv, &i, &missing)) {
      if (o.progress_given) return "--progress is given twice; a run has one spacing of lines";
      if (!parse_whole(v, &o.progress)) {
        return "--progress needs a whole number of seconds (0 for none), not \"" + std::string(v) +
               "\"";
      }
      o.progress_given = true;
      continue;
    }
    if (missing) return "--progress needs a whole number of seconds (0 for none)";
    if (const char* v = value_of("--hash", argc, argv, &i, &missing)) {
      if (std::strcmp(v, "list") == 0) {
        o.list_hashes = true;
      } else {
        o.hashes.push_back({false, v});
      }
      continue;
    }
    if (missing) return "--hash needs a function name; --hash list shows them";
    if (const char* v = value_of("--hash-lib", argc, argv, &i, &missing)) {
      o.hashes.push_back({true, v});
      continue;
    }
    if (missing) return "--hash-lib needs FILE:SYMBOL";
    if (std::strcmp(argv[i], "--pairs") == 0) {
      o.pairs = true;
      ++i;
      continue;
    }
    if (std::strncmp(argv[i], "--pairs=", 8) == 0) return "--pairs takes no value";
    if (o.takes_threads) {
      // How many threads walk the tours changes nothing they print: a resume may use others.
      if (const char* v = value_of("--threads", argc, argv, &i, &missing)) {
        uint64_t n = 0;
        if (!parse_whole(v, &n) || n < 1 || n > kMaxThreads) {
          return "--threads needs a count from 1 to " + std::to_string(kMaxThreads) + ", not \"" +
                 std::string(v) + "\"";
        }
        o.threads = static_cast<int>(n);
        continue;
      }
      if (missing) return "--threads needs a count from 1 to " + std::to_string(kMaxThreads);
    }
    if (o.takes_memory) {
      // The budget changes only how fast the run goes: a resume may have another.
      if (const char* v = value_of("--memory", argc, argv, &i, &missing)) {
        if (o.memory != 0) return "--memory is given twice; a run has one budget";
        if (!parse_size(v, &o.memory) || o.memory == 0) {
          return "--memory needs a size, as 512M or 2G, not \"" + std::string(v) + "\"";
        }
        o.memory_text = v;
        continue;
      }
      if (missing) return "--memory needs a size, as 512M or 2G";
    }
    break;
  }
  // What follows the options is SQUARE COUNT. No square begins with '-', and where more
  // arguments follow, which bring the usage text, none of them does but a negative COUNT: an
  // argument that does is an option mistyped or misplaced.
  if (i < argc && argv[i][0] == '-') return misplaced(argv[i], nullptr, o);
  if (argc - i > 2) {
    for (int j = i + 1; j < argc; ++j) {
      const char* a = argv[j];
      if (a[0] != '-' || (j == i + 1 && a[1] >= '0' && a[1] <= '9')) continue;
      return misplaced(a, j == i + 1 ? "SQUARE" : "SQUARE COUNT", o);
    }
  }
  if (every_given && o.checkpoint.empty()) return "--every goes with --checkpoint FILE";
  o.first_argument = i;
  return "";
}

bool names_an_option(const char* arg, const options& o) {
  const std::string_view name(arg, std::strcspn(arg, "="));
  return among(name, option_names(o)) && !among(name, kAloneWords);
}

std::string add_hash_functions(const options& o, added_set& added,
                               std::vector<checkpoint_key::function>* made_of) {
  for (const options::hash_option& h : o.hashes) {
    std::string error;
    std::string what;
    if (!h.library) {
      const named_hash* f = find_hash(h.text);
      if (f == nullptr) {
        return "--hash " + std::string(h.text) + ": no such function; --hash list shows them";
      }
      if (!hash_ready(*f)) return "--hash " + std::string(h.text) + ": its library cannot start";
      error = add(added, f->name, f->source, f->fn);
      if (made_of != nullptr) what = library_identity(f->code);
    } else {
      const library_hash l = load_library_hash(h.text);
      if (l.fn == nullptr) {
        if (l.file.empty() || l.symbol.empty()) {
          return "--hash-lib " + std::string(h.text) + ": " + l.error;
        }
        return "cannot add " + l.symbol + " from " + l.file + ": " + l.error;
      }
      error = add(added, l.symbol.c_str(), l.symbol + " of " + l.file, l.fn);
      // The file's bytes, which a rebuilt library at the same path changes and another name
      // of the same file does not: read as dlopen was given it, a name without a '/' in the
      // current directory.
      if (error.empty() && made_of != nullptr) {
        const std::string path = l.file.find('/') == std::string::npos ? "./" + l.file : l.file;
        if (!file_identity(path, &what, &error)) {
          return "cannot add " + l.symbol + " from " + l.file + ": cannot read it: " + error;
        }
      }
    }
    if (!error.empty()) return error;
    if (made_of != nullptr) made_of->push_back({added[added.count - 1].name, what, h.library});
  }
  return "";
}

void print_hash_list(out_writer& out) {
  for (int i = 0; i < catalogue_size; ++i) out.print("%s\n", catalogue[i].name);
  out.flush();
}

}  // namespace hoppath
