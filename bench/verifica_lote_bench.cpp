// `kaldoven verifica-lote` over 500 small mixed containers against verifyd on loopback:
//  - --jobs 4 against --jobs 1 (fresh processes, alternating, median of the rounds);
//  - the time per container of --jobs 1 against `kaldoven verifica` run once per container.
// Run by hand: build/<preset>/bin/verifica_lote_bench [ROUNDS]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::Seconds;
using testing_support::Quote;

constexpr int kContainers = 500;
// `kaldoven verifica` one by one on this many of them: enough for a steady figure per container.
constexpr int kSingles = 100;

void Run(const std::string& command) {
  const auto r = testing_support::RunCommand(command);
  if (r.exitCode != 0 && r.exitCode != 1) {
    std::fprintf(stderr, "failed (%d): %s\n%s\n", r.exitCode, command.c_str(), r.output.c_str());
    std::exit(1);
  }
}

// The mix of the tests at scale: valid person and entity signers, tampered documents, files that
// are no container, copies of other containers and documents that share a name.
void MakeFolder(const fs::path& folder) {
  fs::create_directories(folder);
  const std::string personDoc = "%PDF factura de persona", entityDoc = "<html>factura de empresa</html>";
  const std::string personSig = testing_support::SignDocument(personDoc, "person");
  const std::string entitySig = testing_support::SignDocument(entityDoc, "entity");
  for (int i = 0; i < kContainers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c%04d.f64", i);
    const fs::path path = folder / name;
    const std::string own = "factura-" + std::to_string(i) + ".pdf";
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        testing_support::WriteTestContainer(path, own, personDoc, personSig);
        break;
      case 4:
      case 5:
        testing_support::WriteTestContainer(path, own, entityDoc, entitySig);
        break;
      case 6:
        testing_support::WriteTestContainer(path, own, personDoc + " cambiada", personSig);
        break;
      case 7:
        testing_support::WriteFile(path, "no es un contenedor\r\n");
        break;
      case 8:
        fs::copy_file(folder / "c0000.f64", path);  // the same bytes again
        break;
      default:
        testing_support::WriteTestContainer(path, "factura.pdf", personDoc, personSig);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  testing_support::TempDir tmp;
  testing_support::Verifyd verifyd(tmp / "verifyd.log");
  testing_support::ScopedEnv url("KALDOVEN_URL", verifyd.url());
  testing_support::ScopedEnv ca("KALDOVEN_CAFILE", (testing_support::TestPki() / "ca.crt").string());
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());
  testing_support::ScopedEnv noProxy("NO_PROXY", "127.0.0.1,localhost");
  const fs::path folder = tmp / "buzon";
  MakeFolder(folder);

  const std::string command = Quote(KALDOVEN_COMMAND);
  int run = 0;
  auto lote = [&](int jobs) {
    const fs::path out = tmp / ("out" + std::to_string(run++));
    const double s = Seconds([&] {
      Run(command + " verifica-lote " + Quote(folder.string()) + " --out " + Quote(out.string()) +
          " --report " + Quote((out / "informe.csv").string()) + " --jobs " + std::to_string(jobs));
    });
    fs::remove_all(out);
    return s;
  };
  lote(1);  // warms the caches: the first round is not counted
  std::vector<double> one, four;
  for (int r = 0; r < rounds; ++r) {
    one.push_back(lote(1));
    four.push_back(lote(4));
  }

  // `kaldoven verifica` once per container, from one shell loop.
  std::string loop = "for f in";
  for (int i = 0; i < kSingles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c%04d.f64", i);
    loop += " " + Quote((folder / name).string());
  }
  loop += "; do " + command + " verifica \"$f\" " + Quote((tmp / "single").string()) + " >/dev/null; done";
  std::vector<double> singles;
  for (int r = 0; r < rounds; ++r) singles.push_back(Seconds([&] { Run(loop); }) / kSingles);

  const double jobs1 = Median(one), jobs4 = Median(four), single = Median(singles);
  std::printf("verifica-lote, %d containers, median of %d rounds\n", kContainers, rounds);
  std::printf("  --jobs 1: %.2f s (%.1f containers/s)\n", jobs1, kContainers / jobs1);
  std::printf("  --jobs 4: %.2f s (%.1f containers/s)\n", jobs4, kContainers / jobs4);
  std::printf("  kaldoven verifica one by one: %.2f ms per container\n", single * 1000);
  std::printf("ratio rate --jobs 4 / --jobs 1: %.2f (goal >= 1.8)\n", jobs1 / jobs4);
  std::printf("ratio per container, verifica one by one / --jobs 1: %.2f (goal >= 1.0)\n",
              single / (jobs1 / kContainers));
  return 0;
}
