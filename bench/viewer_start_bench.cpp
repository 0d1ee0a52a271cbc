// The viewer's start on a signed PDF invoice, until the verified document is shown, against
// `kaldoven verifica` of the same container alone: whole processes, alternating, the median of
// each. The viewer runs offscreen; the service is verifyd on loopback with the test PKI.
// Run by hand: build/<preset>/bin/viewer_start_bench [ROUNDS]
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Wall time of one run of `argv`, its output discarded; exits when the run fails.
double Seconds(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  using testing_support::ScopedEnv;
  testing_support::TempDir dir;
  fs::create_directories(dir / "temp");
  fs::permissions(dir / "temp", fs::perms::owner_all, fs::perm_options::replace);
  ScopedEnv registry("SORVANI_CLASSES_ROOT", (dir / "classes.reg").string());
  ScopedEnv settings("SORVANI_INI", (dir / "Sorvex.INI").string());
  ScopedEnv temp("TEMP", (dir / "temp").string());
  ScopedEnv ca("KALDOVEN_CAFILE", (testing_support::TestPki() / "ca.crt").string());
  ScopedEnv noProxy("NO_PROXY", "127.0.0.1,localhost");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  ScopedEnv chromium("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging");
  if (com::CallModuleRegistration(KALDOVEN_MODULE, false) != com::S_OK) return 1;
  testing_support::Verifyd verifyd;
  ScopedEnv url("KALDOVEN_URL", verifyd.url());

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
