/*
 * Checks many containers in one run and reports on them together. The arguments become input
 * paths, an output folder, a worker count and an optional report file; CollectContainers expands
 * the inputs, PlanJobs plans their output and RunJobs returns the rows that feed the tally, the
 * report and the exit status. The output folder is created only after the arguments and inputs
 * have been accepted. Where KALDOVEN_BATCH is zero or undefined, only the help and a refusal with
 * status 2 remain.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/text/utf.h"

#if KALDOVEN_BATCH
#include <thread>

#include "batch/batch.h"
#include "batch/report.h"
#endif

namespace kaldoven::tools {

namespace {

// Bounds the --jobs value. The error text for --jobs spells out the 64, so the two must change
// together.
constexpr unsigned kMaxJobs = 64;

void Usage(std::FILE* out) {
  std::fputs(
      "usage: kaldoven verifica-lote FOLDER|CONTAINER... --out DIR [--report FILE] [--jobs N]\n"
      "Has every container checked by the verification service (for a folder, every .f64 file in\n"
      "it and below), N at a time (default: the number of processors), and writes each document to\n"
      "DIR under the name it carries; a name already taken gets \" (2)\", \" (3)\"... before its\n"
      "extension. The report has one row per container: path, name, code, text, verdict (valid,\n"
      "invalid, unchecked), signer, taxId, representative, representativeTaxId, sha256, time.\n"
      "It is JSON when FILE ends in .json, CSV otherwise; without --report, CSV on standard output.\n"
      "Exit status 0 when every container is valid, 1 otherwise, 2 for a usage error.\n"
      "Settings as for 'kaldoven verifica'.\n",
      out);
}

#if KALDOVEN_BATCH

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kaldoven verifica-lote: %s\n", why.c_str());
  Usage(stderr);
  return 2;
}

// u8string gives char8_t text, which does not convert to std::string, so its bytes are copied
// unchanged.
std::string Utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Spanish figures: a decimal comma.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
  return out;
}

// With 30 of 120 done after 4 s the rate is 7.5 and the 90 left need 12 s, shown as "30/120 ·
// 7,5/s · quedan 12 s". A zero elapsed time gives rate 0, which also suppresses the estimate and
// its division.
void ShowProgress(const batch::Progress& p) {
  const double seconds = std::chrono::duration<double>(p.elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(p.done) / seconds : 0;
  std::string line =
      "\r" + std::to_string(p.done) + "/" + std::to_string(p.total) + " · " + Decimal(rate) + "/s";
  if (p.done < p.total && rate > 0) {
    line += " · quedan " +
            std::to_string(static_cast<long>(static_cast<double>(p.total - p.done) / rate + 0.5)) + " s";
  }
  line += "\x1b[K";  // clears what a longer earlier line left
  // Each call rewrites the same line through the leading carriage return; only the last one ends
  // it, so that later output starts on a fresh line.
  if (p.done == p.total) line += "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Stops at the first step that fails, so Commit is reached only once the whole text has been
// written.
bool WriteReport(const std::filesystem::path& file, const std::string& text) {
  if (!platform::os::EnsureDirectories(file)) return false;
  platform::os::FileReplacement out(file, 0600);
  return out.is_open() && out.Write(text.data(), text.size()) && out.Commit();
}

#endif

}  // namespace

int RunVerificaLote(const Arguments& args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    Usage(stdout);
    return 0;
  }
#if !KALDOVEN_BATCH
  std::fputs("kaldoven verifica-lote: no disponible en esta plataforma.\n", stderr);
  return 2;
#else
  std::vector<std::filesystem::path> inputs;
  std::optional<std::filesystem::path> outDir;
  std::optional<std::filesystem::path> reportFile;
  // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    // Gives nothing when arg is not this option, and an empty string when its value is missing,
    // which the callers below refuse. "--jobs=4" yields the text from position 7, "4"; "--jobs 4"
    // advances the outer loop's i, so that the 4 is not read again as an input.
    auto value = [&](std::u16string_view option) -> std::optional<std::u16string> {
      if (arg.starts_with(std::u16string(option) + u"=")) return arg.substr(option.size() + 1);
      if (arg != option) return std::nullopt;
      if (i + 1 == args.size()) return std::u16string();
      return args[++i];
    };
    if (options && arg == u"--") {
      options = false;
    } else if (auto v = options ? value(u"--out") : std::nullopt) {
      if (v->empty()) return UsageError("--out necesita una carpeta");
      outDir = platform::os::PathFromUtf16(*v);
      if (!outDir) return UsageError("nombre de carpeta no válido");
    } else if (auto r = options ? value(u"--report") : std::nullopt) {
      if (r->empty()) return UsageError("--report necesita un fichero");
      reportFile = platform::os::PathFromUtf16(*r);
      if (!reportFile) return UsageError("nombre de fichero no válido");
    } else if (auto j = options ? value(u"--jobs") : std::nullopt) {
      const std::string text = platform::text::Utf16ToUtf8(*j);
      unsigned n = 0;
      bool ok = !text.empty() && text.size() <= 3;
      // The comma makes n advance for every character, digit or not, but n counts only when ok
      // holds; three digits at most then keep it below 1000. "12" goes 1, then 12.
      for (const char c : text) ok = ok && c >= '0' && c <= '9', n = n * 10 + static_cast<unsigned>(c - '0');
      if (!ok || n < 1 || n > kMaxJobs) return UsageError("--jobs necesita un número de 1 a 64");
      jobs = n;
    } else if (options && arg.starts_with(u"-") && arg != u"-") {
      return UsageError("opción desconocida '" + platform::text::Utf16ToUtf8(arg) + "'");
    } else {
      // Everything after "--" lands here, even with a leading dash, and so does a lone "-".
      const auto input = platform::os::PathFromUtf16(arg);
      if (!input) return UsageError("nombre de fichero no válido");
      inputs.push_back(*input);
    }
  }
  if (!outDir) return UsageError("falta --out DIR");
  if (inputs.empty()) return UsageError("falta una carpeta o algún contenedor");

  std::string error;
  const auto containers = batch::CollectContainers(inputs, error);
  if (!containers) {
    std::fprintf(stderr, "kaldoven verifica-lote: %s\n", error.c_str());
    return 1;
  }
  // EnsureDirectories takes a file's path and makes the folders above it, as in WriteReport; the
  // "x" stands for such a file so that outDir itself is made.
  if (!platform::os::EnsureDirectories(*outDir / "x")) {
    std::fputs("kaldoven verifica-lote: no se ha podido crear la carpeta de salida\n", stderr);
    return 1;
  }
  // Stays empty unless the report goes directly into the output folder. Both sides are compared in
  // canonical form, but the result is rebuilt on outDir as typed, the same base that PlanJobs
  // receives.
  std::filesystem::path reserved;
  if (reportFile) {
    std::error_code ec;
    reserved = std::filesystem::weakly_canonical(*reportFile, ec);
    if (ec || std::filesystem::weakly_canonical(*outDir, ec) != reserved.parent_path())
      reserved.clear();
    else
      reserved = *outDir / reserved.filename();
  }

  const auto planned = batch::PlanJobs(*containers, *outDir, reserved);
  // Descriptor 2 is standard error, where the progress goes; when it is redirected no callback is
  // passed, which keeps control sequences out of logs.
  const bool terminal = platform::os::IsTerminal(2);
  const auto rows = batch::RunJobs(planned, jobs, terminal ? batch::ProgressReport(ShowProgress) : nullptr);

  size_t valid = 0, invalid = 0;
  for (const auto& row : rows) {
    if (row.verdict == "valid")
      ++valid;
    else if (row.verdict == "invalid")
      ++invalid;
  }
  if (reportFile) {
    const std::string text =
        batch::WantsJson(Utf8(reportFile->filename())) ? batch::ReportJson(rows) : batch::ReportCsv(rows);
    if (!WriteReport(*reportFile, text)) {
      std::fputs("kaldoven verifica-lote: no se ha podido grabar el informe\n", stderr);
      return 1;
    }
    // Printed only when the report has its own file, since otherwise standard output carries the
    // CSV. Rows with neither verdict make up the last figure: 10 rows with 7 valid and 1 invalid
    // leave 2.
    std::printf("%zu contenedores: %zu válidos, %zu no válidos, %zu sin verificar\n", rows.size(), valid,
                invalid, rows.size() - valid - invalid);
  } else {
    const std::string text = batch::ReportCsv(rows);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // Without this test an empty run would compare 0 with 0 below and exit as a success.
  if (rows.empty()) {
    std::fputs("kaldoven verifica-lote: no hay ningún contenedor que verificar\n", stderr);
    return 1;
  }
  return valid == rows.size() ? 0 : 1;
#endif
}

}  // namespace kaldoven::tools
