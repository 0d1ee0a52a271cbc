// A batch verification: the containers of folders and lists, a document name for each chosen up
// front, and VERIFICA run on a pool of worker threads, one report row per container.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/report.h"

namespace kaldoven::tools::batch {

// The containers to verify, in order: for a folder, every regular file in it or below whose name
// ends in ".f64" (any case), sorted by path; a file named outright is taken as given, whatever its
// name and even when it does not exist. std::nullopt, with `error` saying why, when a folder
// cannot be read through.
std::optional<std::vector<std::filesystem::path>> CollectContainers(
    const std::vector<std::filesystem::path>& inputs, std::string& error);

// One container and where its document goes.
struct Job {
  std::filesystem::path container;
  std::string name;              // its embedded name (UTF-8); empty when it could not be read
  std::filesystem::path target;  // empty when there is none: nothing may be written for it
};

// Reads the name each container carries and takes a file name for its document in `outDir`, in
// input order: "factura.pdf", then "factura (2).pdf" and so on. Each name is taken by creating the
// file exclusively, so nothing already in the folder (a link planted there included) is ever
// written through, and `reserved` (the report, when it goes to that folder) is passed over.
// Containers that cannot be read get no target.
std::vector<Job> PlanJobs(const std::vector<std::filesystem::path>& containers,
                          const std::filesystem::path& outDir, const std::filesystem::path& reserved);

// "valid" for "00"; "unchecked" for the codes that say the service gave no verdict (no exchange,
// an answer that could not be understood, the service's own failure, a document that could not be
// written so that the answer was dropped); "invalid" for the rest.
std::string_view Verdict(std::string_view code);

// ISO 8601 in UTC to the second: "2026-12-18T10:30:00Z".
std::string IsoTimeUtc(std::chrono::system_clock::time_point when);

// The SHA-256 of the file's bytes in lower-case hex; empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& path);

struct Progress {
  size_t done = 0;
  size_t total = 0;
  std::chrono::steady_clock::duration elapsed{};
};
using ProgressReport = std::function<void(const Progress&)>;

// Verifies every job, `workers` at a time, and returns their rows in the jobs' order. `progress`
// (when set) is called on the calling thread now and then while the jobs run, and once at the end.
std::vector<ReportRow> RunJobs(const std::vector<Job>& jobs, unsigned workers,
                               const ProgressReport& progress);

}  // namespace kaldoven::tools::batch
