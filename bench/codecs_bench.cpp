// In-process micro benchmarks of the codecs and the container reader (Google Benchmark). Every
// codec runs on each code path the processor runs, writing into reused memory and into fresh
// memory, beside a memcpy of its input into the same kind of memory; the limit is memcpy into
// reused memory. Each figure is the median of five repetitions; a table of ratios follows.
//   codecs_bench [MiB] [Google Benchmark flags]      (default 100 MiB)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "container.h"
#include "platform/os/memory.h"
#include "platform/text/codec_paths.h"
#include "platform/text/codecs.h"
#include "platform/text/form_stream.h"

namespace {

using platform::os::LargeBuffer;
using platform::text::CodecPath;

// libcurl's upload buffer as VERIFICA sets it: the form encoding streams into it.
constexpr size_t kUploadBuffer = 512 * 1024;

struct Inputs {
  std::vector<uint8_t> bytes;  // random
  std::string base64;          // their encoding
  std::filesystem::path container;
};
Inputs* inputs = nullptr;

// Where a benchmark writes: one buffer sized once and reused, or a new one every iteration.
class Output {
 public:
  Output(bool fresh, size_t size) : fresh_(fresh), size_(size) {
    if (!fresh) Touch(reused_ = LargeBuffer(size));
  }
  char* Next() {
    if (fresh_) current_ = LargeBuffer(size_);
    return fresh_ ? current_.data() : reused_.data();
  }

 private:
  static void Touch(LargeBuffer& b) { std::memset(b.data(), 1, b.size()); }
  bool fresh_;
  size_t size_;
  LargeBuffer reused_, current_;
};

const char* PathName(CodecPath path) {
  const char* names[] = {"scalar", "ssse3", "avx2", "avx512"};
  return names[static_cast<int>(path)];
}

void Memcpy(benchmark::State& state, bool fresh) {
  const auto& in = inputs->bytes;
  Output out(fresh, in.size());
  for (auto _ : state) {
    char* p = out.Next();
    std::memcpy(p, in.data(), in.size());
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Encode(benchmark::State& state, CodecPath path, bool fresh) {
  const auto& in = inputs->bytes;
  Output out(fresh, platform::text::Base64EncodedSize(in.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::Base64EncodeTo(path, in.data(), in.size(), out.Next()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Decode(benchmark::State& state, CodecPath path, bool fresh) {
  const auto& in = inputs->base64;
  Output out(fresh, platform::text::Base64DecodeCapacity(in.size()));
  for (auto _ : state) {
    auto* p = reinterpret_cast<uint8_t*>(out.Next());
    benchmark::DoNotOptimize(platform::text::Base64DecodeTo(path, in.data(), in.size(), p));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void FormEncode(benchmark::State& state, CodecPath path, bool fresh) {
  const auto& in = inputs->base64;
  Output out(fresh, 3 * in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::FormUrlEncodeTo(path, in.data(), in.size(), out.Next()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// As VERIFICA sends the body: the stream read into libcurl's reused upload buffer.
void FormStream(benchmark::State& state) {
  const auto& in = inputs->base64;
  auto buffer = std::make_unique<char[]>(kUploadBuffer);
  platform::text::FormUrlEncodeStream body({"HID=ZUBRINOC&NIE=&NIR=&TXT=", in, "&FIR=", "&FIN=F"});
  for (auto _ : state) {
    body.Rewind();
    while (body.Read(buffer.get(), kUploadBuffer) > 0) benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The same bytes copied into the upload buffer: what streaming costs without any encoding.
void MemcpyStream(benchmark::State& state) {
  const auto& in = inputs->base64;
  auto buffer = std::make_unique<char[]>(kUploadBuffer);
  for (auto _ : state) {
    for (size_t at = 0; at < in.size(); at += kUploadBuffer) {
      std::memcpy(buffer.get(), in.data() + at, std::min(kUploadBuffer, in.size() - at));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void FormSize(benchmark::State& state, CodecPath path) {
  const auto& in = inputs->base64;
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::FormUrlEncodedSize(path, in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void ReadContainer(benchmark::State& state) {
  const auto size = std::filesystem::file_size(inputs->container);
  for (auto _ : state) {
    auto c = kaldoven::ReadContainer(inputs->container);
    benchmark::DoNotOptimize(c->documentBase64.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The file read whole: through one reused 64 KiB buffer as `dd bs=64K` does, or into a fresh
// buffer of its size as the container reader must.
void ReadFile(benchmark::State& state, bool fresh) {
  const auto size = std::filesystem::file_size(inputs->container);
  Output whole(true, size);
  auto piece = std::make_unique<char[]>(64 * 1024);
  for (auto _ : state) {
    const int fd = ::open(inputs->container.c_str(), O_RDONLY);
    char* to = fresh ? whole.Next() : nullptr;
    for (ssize_t n; (n = ::read(fd, fresh ? to : piece.get(), 64 * 1024)) > 0;) {
      if (fresh) to += n;
    }
    ::close(fd);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

struct Aim {
  const char* name;
  const char* baseline;  // the memcpy it is held against
  double ratio;          // at least this much of the baseline's throughput
  double gbps;           // and at least this many GB/s, where set
};

// The aims: the fastest path of each codec into reused memory.
const Aim kAims[] = {
    {"base64_encode/fastest/reused", "memcpy/reused", 0.4, 0},
    {"base64_decode/fastest/reused", "memcpy/reused", 0.5, 0},
    {"form_stream", "memcpy/reused", 0.4, 4},
    {"form_size/fastest", "memcpy/reused", 0.4, 4},
};

// Google Benchmark's console line for each benchmark's median, then one table: each benchmark's
// median throughput over its repetitions by CPU time (steady on a shared machine) and by wall time,
// the spread of the CPU figures ((max - min) / median), and the ratios by CPU time to memcpy into
// the same kind of memory and to the limit, memcpy into reused memory.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> medians;
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians.push_back(run);
        continue;
      }
      const auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      // Bytes per iteration from the wall-time rate, then the same bytes over the CPU time.
      const double bytes = rate->second * run.real_accumulated_time / static_cast<double>(run.iterations);
      const std::string name = run.run_name.function_name;
      if (!cpu_.contains(name)) order_.push_back(name);
      cpu_[name].push_back(bytes * static_cast<double>(run.iterations) / run.cpu_accumulated_time);
      wall_[name].push_back(rate->second);
    }
    ConsoleReporter::ReportRuns(medians);
  }

  void Finalize() override {
    for (auto* rates : {&cpu_, &wall_}) {
      for (auto& [name, r] : *rates) std::sort(r.begin(), r.end());
    }
    const auto median = [](const std::vector<double>& r) { return r[r.size() / 2]; };
    const auto cpu = [&](const std::string& name) { return median(cpu_.at(name)); };
    auto& out = GetOutputStream();
    char line[256];
    std::snprintf(line, sizeof line, "\n%-30s %9s %9s %7s %9s %9s\n", "benchmark (median of 5)", "CPU GB/s",
                  "wall GB/s", "spread", "/ memcpy", "/ limit");
    out << line;
    if (!cpu_.contains("memcpy/reused")) return;
    for (const auto& name : order_) {
      const auto& rates = cpu_[name];
      const std::string kind = name.starts_with("read_")  ? "read_file/reused"
                               : name.ends_with("/fresh") ? "memcpy/fresh"
                                                          : "memcpy/reused";
      const double same = cpu_.contains(kind) ? cpu(name) / cpu(kind) : 0;
      std::snprintf(line, sizeof line, "%-30s %9.2f %9.2f %6.1f%% %9.2f %9.2f\n", name.c_str(),
                    cpu(name) / 1e9, median(wall_[name]) / 1e9,
                    (rates.back() - rates.front()) / cpu(name) * 100, same, cpu(name) / cpu("memcpy/reused"));
      out << line;
    }
    out << "\naims, by CPU time (the fastest path the processor runs; limit = memcpy into reused memory)\n";
    const std::string fastest = PathName(platform::text::FastestPath());
    for (const auto& aim : kAims) {
      std::string name = aim.name;
      if (const auto at = name.find("fastest"); at != std::string::npos) {
        name.replace(at, 7, fastest);
        if (!cpu_.contains(name)) name.replace(at, fastest.size(), "avx2");  // no kernel of its own
      }
      if (!cpu_.contains(name) || !cpu_.contains(aim.baseline)) continue;
      const double ratio = cpu(name) / cpu(aim.baseline);
      std::snprintf(line, sizeof line, "%-30s %6.2f x limit [>= %.1f]", name.c_str(), ratio, aim.ratio);
      out << line;
      if (aim.gbps > 0) {
        std::snprintf(line, sizeof line, "  %6.2f GB/s [>= %.0f]", cpu(name) / 1e9, aim.gbps);
        out << line;
      }
      out << (ratio >= aim.ratio && cpu(name) / 1e9 >= aim.gbps ? "  met\n" : "  MISSED\n");
    }
    // The reader against the file read into fresh memory too (what a copy of it costs), and
    // through one reused 64 KiB buffer (what reading it alone costs).
    for (const char* baseline : {"read_file/fresh", "read_file/reused"}) {
      if (!cpu_.contains(baseline) || !cpu_.contains("read_container/fresh")) continue;
      const double ratio = cpu(baseline) / cpu("read_container/fresh");
      std::snprintf(line, sizeof line, "%-30s %6.2f x the time of %s [<= 1.2]%s\n", "read_container/fresh",
                    ratio, baseline, ratio <= 1.2 ? "  met" : "  MISSED");
      out << line;
    }
  }

 private:
  std::map<std::string, std::vector<double>> cpu_, wall_;
  std::vector<std::string> order_;
};

void Register(const std::string& name, auto function) {
  benchmark::RegisterBenchmark(name.c_str(), function)
      ->Repetitions(5)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 100;
  if (argc > 1 && argv[1][0] != '-') {
    mib = std::strtoul(argv[1], nullptr, 10);
    --argc, ++argv;
  }
  Inputs in;
  in.bytes.resize(mib << 20);
  std::mt19937_64 rng(1);
  for (size_t i = 0; i + 8 <= in.bytes.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(in.bytes.data() + i, &v, 8);
  }
  in.base64 = platform::text::Base64Encode(in.bytes.data(), in.bytes.size());
  in.container =
      std::filesystem::temp_directory_path() / ("codecs_bench_" + std::to_string(::getpid()) + ".f64");
  if (!kaldoven::WriteContainer(in.container, kaldoven::F64Container{"factura.pdf", in.base64, "ZmlybWE="})) {
    std::fputs("codecs_bench: cannot write the container\n", stderr);
    return 1;
  }
  inputs = &in;

  const CodecPath paths[] = {CodecPath::kScalar, CodecPath::kSsse3, CodecPath::kAvx2, CodecPath::kAvx512};
  for (const bool fresh : {false, true}) {
    const std::string kind = fresh ? "/fresh" : "/reused";
    Register("memcpy" + kind, [fresh](benchmark::State& s) { Memcpy(s, fresh); });
    for (const CodecPath path : paths) {
      if (!platform::text::Runs(path)) continue;
      const std::string p = std::string("/") + PathName(path);
      // The AVX-512 path has a kernel of its own for the form encoding only.
      if (path != CodecPath::kAvx512) {
        Register("base64_encode" + p + kind, [=](benchmark::State& s) { Encode(s, path, fresh); });
        Register("base64_decode" + p + kind, [=](benchmark::State& s) { Decode(s, path, fresh); });
      }
      Register("form_encode" + p + kind, [=](benchmark::State& s) { FormEncode(s, path, fresh); });
    }
  }
  Register("memcpy_into_upload_buffer", MemcpyStream);
  Register("form_stream", FormStream);
  for (const CodecPath path : paths) {
    if (platform::text::Runs(path) && path != CodecPath::kAvx512) {
      Register(std::string("form_size/") + PathName(path), [=](benchmark::State& s) { FormSize(s, path); });
    }
  }
  Register("read_file/reused", [](benchmark::State& s) { ReadFile(s, false); });
  Register("read_file/fresh", [](benchmark::State& s) { ReadFile(s, true); });
  Register("read_container/fresh", ReadContainer);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove(in.container);
  return 0;
}
