// Codec and container-reader throughput against OpenSSL's Base64 and memcpy, measured in the same
// run, and the reader's peak memory against the file size. Prints figures and ratios.
//   codecs_bench [MiB]        (default 64)
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "bench_util.h"
#include "container.h"
#include "platform/text/codecs.h"

namespace {

using bench::Best;

using bench::Clock;

double MBps(size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// Child mode: read the container once and report how much the peak resident size grew.
int ReadContainerChild(const char* path) {
  const long before = bench::PeakRssKiB();
  const auto c = kaldoven::ReadContainer(path);
  const long after = bench::PeakRssKiB();
  std::printf("%ld\n", after - before);
  return c && !c->documentBase64.empty() ? 0 : 1;
}

volatile unsigned char sink;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-container-child") == 0) return ReadContainerChild(argv[2]);
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const size_t size = mib * 1024 * 1024;

  std::mt19937_64 rng(1);
  std::string data(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = rng();
    std::memcpy(&data[i], &v, 8);
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const std::string encoded = platform::text::Base64Encode(bytes, size);

  // Output buffers sized once and reused, so both sides pay the same (no page faults in the loop).
  std::string out(std::max(size * 3, encoded.size()) + 16, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());

  const double ourEncode = Best([&] { sink = platform::text::Base64EncodeTo(bytes, size, out.data()) & 1; });
  const double sslEncode = Best([&] { sink = EVP_EncodeBlock(outBytes, bytes, static_cast<int>(size)) & 1; });
  const double ourDecode =
      Best([&] { sink = platform::text::Base64DecodeTo(encoded.data(), encoded.size(), outBytes) & 1; });
  const double sslDecode = Best([&] {
    sink = EVP_DecodeBlock(outBytes, reinterpret_cast<const unsigned char*>(encoded.data()),
                           static_cast<int>(encoded.size())) &
           1;
  });
  const double formReused =
      Best([&] { sink = platform::text::FormUrlEncodeTo(encoded.data(), size, out.data()) & 1; });
  const double formFresh =
      Best([&] { sink = platform::text::FormUrlEncode(std::string_view(encoded.data(), size)).size() & 1; });
  const double memcpyFresh = Best([&] {
    auto fresh = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(fresh.get(), encoded.data(), size);
    sink = static_cast<unsigned char>(fresh[size / 2]);
  });

  // A container whose Base64 line is `size` characters long.
  const auto file =
      std::filesystem::temp_directory_path() / ("codecs_bench_" + std::to_string(getpid()) + ".f64");
  {
    kaldoven::F64Container c{"factura.pdf", std::string(encoded.data(), size), "ZmlybWE="};
    kaldoven::WriteContainer(file, c);
  }
  const size_t fileSize = std::filesystem::file_size(file);
  const double readTime = Best([&] { sink = kaldoven::ReadContainer(file)->documentBase64.size() & 1; }, 3);

  long peakKiB = -1;
  {
    const std::string command =
        std::string("\"") + argv[0] + "\" --read-container-child \"" + file.string() + "\"";
    if (FILE* child = popen(command.c_str(), "r")) {
      if (std::fscanf(child, "%ld", &peakKiB) != 1) peakKiB = -1;
      pclose(child);
    }
  }
  std::filesystem::remove(file);

  std::printf("input: %zu MiB\n", mib);
  std::printf("%-34s %10.0f MB/s\n", "Base64Encode", MBps(size, ourEncode));
  std::printf("%-34s %10.0f MB/s\n", "EVP_EncodeBlock", MBps(size, sslEncode));
  std::printf("%-34s %10.0f MB/s (of text)\n", "Base64Decode", MBps(encoded.size(), ourDecode));
  std::printf("%-34s %10.0f MB/s (of text)\n", "EVP_DecodeBlock", MBps(encoded.size(), sslDecode));
  std::printf("%-34s %10.0f MB/s\n", "FormUrlEncode (reused buffer)", MBps(size, formReused));
  std::printf("%-34s %10.0f MB/s\n", "FormUrlEncode (fresh string)", MBps(size, formFresh));
  std::printf("%-34s %10.0f MB/s\n", "memcpy into fresh memory", MBps(size, memcpyFresh));
  std::printf("%-34s %10.0f MB/s (of file)\n", "ReadContainer", MBps(fileSize, readTime));
  std::printf("\nratios (aim in brackets)\n");
  std::printf("encode / EVP_EncodeBlock           %6.2fx  [>= 1.20]\n", sslEncode / ourEncode);
  std::printf("decode / EVP_DecodeBlock           %6.2fx  [>= 1.10]\n", sslDecode / ourDecode);
  std::printf("form encoding / memcpy (fresh)     %6.2f   [>= 0.10]\n", memcpyFresh / formFresh);
  std::printf("ReadContainer peak memory / file   %6.2f   [<= 2.20]\n",
              static_cast<double>(peakKiB) * 1024.0 / static_cast<double>(fileSize));
  return 0;
}
