// The viewer's start on a signed PDF invoice, until the verified document is shown, against
// `kaldoven verifica` of the same container alone: whole processes, alternating, the median of
// each. The viewer runs offscreen; the service is verifyd on loopback with the test PKI.
// Run by hand: build/<preset>/bin/viewer_start_bench [ROUNDS]
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "test_support.h"
#include "viewer_sandbox.h"

namespace {

namespace fs = std::filesystem;

// Wall time of one run of `argv` (what it prints goes nowhere); exits when the run fails.
double Seconds(const std::vector<std::string>& argv) {
  const bench::Run run = bench::Measure(argv, "/dev/null", "/dev/null");
  if (run.status != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), run.status);
    std::exit(1);
  }
  return run.seconds;
}

std::string Invoice(const fs::path& folder) {
  const QString path = QString::fromStdString((folder / "factura.pdf").string());
  {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 20));
    p.drawText(72, 100, QStringLiteral("FACTURA 2026/0142 - Total: 551,26 EUR"));
  }
  return testing_support::ReadFile(folder / "factura.pdf");
}

}  // namespace

using bench::Median;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  testing_support::ViewerSandbox dir(KALDOVEN_MODULE);
  dir.Set("XDG_RUNTIME_DIR", (dir / "temp").string());
  dir.Set("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging");

  const std::string invoice = Invoice(dir.path());
  const fs::path container = dir / "factura.f64";
  testing_support::WriteTestContainer(container, "factura.pdf", invoice,
                                      testing_support::SignDocument(invoice, "person"));
  const std::vector<std::string> verifica = {KALDOVEN_COMMAND, "verifica", container.string(),
                                             (dir / "verificado.pdf").string()};
  const std::vector<std::string> viewer = {VIEWER_PROBE, container.string()};
  std::vector<std::string> eager = viewer;
  eager.push_back("--web-engine");

  // One warm-up of each, then alternating rounds.
  Seconds(verifica), Seconds(viewer), Seconds(eager);
  std::vector<double> alone, shown, shownEager;
  for (int i = 0; i < rounds; ++i) {
    alone.push_back(Seconds(verifica));
    shown.push_back(Seconds(viewer));
    shownEager.push_back(Seconds(eager));
  }
  const double base = Median(alone);
  std::printf("rounds: %d (medians)\n", rounds);
  std::printf("kaldoven verifica alone:                      %7.3f s\n", base);
  std::printf("viewer start -> verified PDF shown:           %7.3f s  ratio %.2fx (aim: at most 1.5x)\n",
              Median(shown), Median(shown) / base);
  std::printf("the same, web engine started with the window: %7.3f s  ratio %.2fx\n", Median(shownEager),
              Median(shownEager) / base);
  return 0;
}
