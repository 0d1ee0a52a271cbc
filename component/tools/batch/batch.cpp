/*
 * Turns folders and file names into a list of containers, plans a job for each, and verifies the
 * jobs on a pool of threads into report rows. Planning runs on one thread and creates the target
 * files up front, so the workers of RunJobs do not compete for document names. The workers share
 * an atomic index that hands out jobs and a count of finished ones guarded by a mutex. Each result
 * goes into the slot of its job, which keeps the rows in input order whichever finishes first. The
 * calling thread starts the pool, then waits and reports progress.
 */
#include "batch/batch.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "backends/https.h"
#include "batch/document_names.h"
#include "batch/signer_fields.h"
#include "component_settings.h"
#include "container.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/text/utf.h"
#include "verifica.h"

namespace kaldoven::tools::batch {
namespace {

// Past this many numbered names the folder is not worth searching further.
constexpr int kMaxNumberedNames = 10000;
// Both the longest wait between two looks at the clock and the shortest gap between two progress
// calls made while jobs run.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

std::string Utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Bytes that are not UTF-8 stay recognisable, so VERIFICA refuses such a path instead of opening
// some other file.
std::u16string Utf16(const std::filesystem::path& path) {
  return platform::text::Utf8ToUtf16KeepingInvalidBytes(Utf8(path));
}

std::filesystem::path PathOfUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Only ASCII letters are folded, so the locale plays no part: "A.F64" matches, and so does a file
// called just ".f64".
bool IsContainerName(const std::filesystem::path& path) {
  std::string name = Utf8(path.filename());
  if (name.size() < 4) return false;
  std::transform(name.end() - 4, name.end(), name.end() - 4,
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name.ends_with(".f64");
}

// The name is stored in the system's single-byte code page and comes back as UTF-8. An empty
// result means either an unreadable container or an empty name; PlanJobs reads the container again
// to tell them apart.
std::string EmbeddedName(const std::filesystem::path& container) {
  try {
    const auto read = ReadContainer(container);
    if (!read) return {};
    return platform::text::Utf16ToUtf8(platform::os::AnsiToUtf16(read->fileName));
  } catch (...) {
    return {};  // not a container: VERIFICA will say so
  }
}

// Takes the first free name for `name` in `folder`; empty when none could be created.
std::filesystem::path TakeName(const std::filesystem::path& folder, const std::string& name,
                               const std::filesystem::path& reserved) {
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const auto candidate = folder / PathOfUtf8(number == 1 ? name : NumberedName(name, number));
    // Skipped before the create call, which would otherwise leave an empty file under the report's
    // name. Paths are compared as written, not as files on disk.
    if (candidate == reserved) continue;
    // Creating the file is itself the test for a free name, so no other process can take it
    // between a check and its use. Only an existing file leads to the next number; another failure
    // ends the search.
    switch (platform::os::CreateNewFile(candidate)) {
      case platform::os::NewFile::kCreated:
        return candidate;
      case platform::os::NewFile::kExists:
        continue;
      case platform::os::NewFile::kFailed:
        return {};
    }
  }
  return {};
}

// The codes after which VERIFICA has written the document: a completed exchange.
bool DocumentWritten(std::string_view code) {
  // Verify deletes the target for a code that is not listed here, so leaving out a code that
  // follows a write would lose the document.
  static constexpr std::string_view kWritten[] = {"00", "12", "13", "14", "15", "16", "18", "99"};
  return std::find(std::begin(kWritten), std::end(kWritten), code) != std::end(kWritten);
}

// Without a target VERIFICA gets an empty name, which it refuses only after the exchange: a
// readable container for which no name could be taken is still sent, but its answer is replaced by
// the message for an unwritable document.
ReportRow Verify(const Job& job, const VerificationTrust* trust) {
  ReportRow row;
  row.path = Utf8(job.container);
  row.name = job.name;
  row.sha256 = FileSha256(job.container);
  row.text = platform::text::Utf16ToUtf8(
      Verifica(Utf16(job.container), job.target.empty() ? u"" : Utf16(job.target), trust));
  row.time = IsoTimeUtc(std::chrono::system_clock::now());
  // An empty result line gives an empty code, which Verdict counts as "unchecked".
  row.code = row.text.substr(0, 2);
  row.verdict = Verdict(row.code);
  if (!job.target.empty() && !DocumentWritten(row.code)) {
    // The name was taken for a document that never came: give it back.
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception here would
    // make RunJobs replace this answer with an "unchecked" row.
    std::filesystem::remove(job.target, ec);
  }
  SignerFields signer = SplitSignerLine(row.text);
  row.signer = std::move(signer.signer);
  row.taxId = std::move(signer.taxId);
  row.representative = std::move(signer.representative);
  row.representativeTaxId = std::move(signer.representativeTaxId);
  return row;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> CollectContainers(
    const std::vector<std::filesystem::path>& inputs, std::string& error) {
  std::vector<std::filesystem::path> containers;
  for (const auto& input : inputs) {
    std::error_code ec;
    // A path that does not exist or cannot be examined is not a directory either, so it stays in
    // the list and gets its own row.
    if (!std::filesystem::is_directory(input, ec)) {
      containers.push_back(input);
      continue;
    }
    std::vector<std::filesystem::path> found;
    std::filesystem::recursive_directory_iterator it(input, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Kept apart from `ec`: an entry whose type cannot be read is passed over, while an error of
      // the walk itself ends the loop and fails the whole collection, so a folder is not silently
      // verified in part.
      std::error_code typeError;
      if (it->is_regular_file(typeError) && IsContainerName(it->path())) found.push_back(it->path());
    }
    if (ec) {
      error = "no se puede recorrer la carpeta " + Utf8(input) + ": " + ec.message();
      return std::nullopt;
    }
    // Directory order is unspecified. Sorting makes the numbering of equal document names
    // repeatable; only this folder's files are sorted, so the order of the inputs stands.
    std::sort(found.begin(), found.end());
    containers.insert(containers.end(), found.begin(), found.end());
  }
  return containers;
}

std::vector<Job> PlanJobs(const std::vector<std::filesystem::path>& containers,
                          const std::filesystem::path& outDir, const std::filesystem::path& reserved) {
  std::vector<Job> jobs;
  jobs.reserve(containers.size());
  for (const auto& container : containers) {
    Job job{container, EmbeddedName(container), {}};
    const bool readable = platform::os::OpenRegularFileForReading(container).is_open();
    if (readable && !job.name.empty()) {
      job.target = TakeName(outDir, SafeDocumentName(job.name), reserved);
    } else if (readable) {
      // A container whose name is empty still has its document written; a format error never is.
      try {
        if (ReadContainer(container)) job.target = TakeName(outDir, SafeDocumentName({}), reserved);
      } catch (...) {
      }
    }
    // Added even without a target, so that an unreadable container still gets a row.
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::string_view Verdict(std::string_view code) {
  if (code == "00") return "valid";
  // A code not listed here, known or not, falls through to "invalid". "18" and "99" are unchecked
  // although their document is kept.
  if (code.empty() || code == "17" || code == "18" || code == "20" || code == "99") return "unchecked";
  return "invalid";
}

std::string IsoTimeUtc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounding down splits the time into a day and a remainder that is not negative, even before
  // 1970: a remainder of 37800 seconds prints as 10:30:00.
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// Hashes in pieces of 64 KiB, so memory use does not grow with the file. A failure at any step
// gives an empty string, not the digest of a part; an empty file still has a digest.
std::string FileSha256(const std::filesystem::path& path) {
  auto file = platform::os::OpenRegularFileForReading(path);
  if (!file.is_open()) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    const auto n = file.Read(buffer.data(), buffer.size());
    if (!n) return {};
    if (*n == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), *n) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::vector<ReportRow> RunJobs(const std::vector<Job>& jobs, unsigned workers,
                               const ProgressReport& progress) {
  // Sized before the threads start: workers fill different elements without a lock, which holds
  // only while the vector is not resized.
  std::vector<ReportRow> rows(jobs.size());
  // Read once for every exchange of the batch; each call still reads its own settings.
  const auto trust = MakeVerificationTrust(LoadVerificaSettings());
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  size_t done = 0;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    // Each fetch_add yields a different index, so no job runs twice; a worker leaves at the first
    // index past the end.
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      try {
        rows[i] = Verify(jobs[i], trust.get());
      } catch (...) {
        // Out of memory and the like: the row says the container went unchecked.
        rows[i] = ReportRow{};
        rows[i].path = Utf8(jobs[i].container);
        rows[i].name = jobs[i].name;
        rows[i].verdict = "unchecked";
      }
      std::lock_guard lock(mutex);
      ++done;
      changed.notify_one();
    }
  };
  // The inner max keeps the upper bound at 1 or more, as clamp needs: 8 workers for 3 jobs become
  // 3, and an empty list gets one thread that finds nothing to do.
  workers = std::clamp<unsigned>(workers, 1, static_cast<unsigned>(std::max<size_t>(jobs.size(), 1)));
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);

  // Declared after the pool so that, if `progress` throws, the mutex is released before the
  // threads are joined; in the other order workers would wait for it forever.
  std::unique_lock lock(mutex);
  auto shown = start;
  while (done < jobs.size()) {
    // The timeout lets progress show elapsed time while no job finishes. Early wake-ups do no
    // harm, since the count and the clock are both checked again.
    changed.wait_for(lock, kProgressInterval);
    const auto now = std::chrono::steady_clock::now();
    if (progress && now - shown >= kProgressInterval) {
      // Called with the mutex held: a slow callback holds up workers that have just finished a
      // job.
      progress({done, jobs.size(), now - start});
      shown = now;
    }
  }
  lock.unlock();
  // Destroying the threads joins them, so none still uses the locals captured by reference.
  pool.clear();
  if (progress) progress({jobs.size(), jobs.size(), std::chrono::steady_clock::now() - start});
  return rows;
}

}  // namespace kaldoven::tools::batch
