// The start-up's rules without windows: the command line as containers, and what the viewer
// remembers between runs in its settings file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app.h"
#include "settings.h"
#include "test_support.h"
#include "user_settings.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sorvani {
namespace {

TEST(CommandLine, ArgumentsAreContainers) {
  QTemporaryDir dir;
  const QString blanks = dir.filePath(QStringLiteral("Factura 1.f64"));
  QFile(blanks).open(QIODevice::WriteOnly);
  const QStringList blankParts = blanks.split(QLatin1Char(' '));
  const struct {
    QStringList arguments;
    QStringList containers;
  } cases[] = {
      {{}, {}},
      {{"A.f64"}, {"A.f64"}},
      {{"A.f64", "B.F64"}, {"A.f64", "B.F64"}},
      // Quotes go wherever they stand, in each argument.
      {{"\"/docs/fac\"tura.F64\"", "\"B.f64\""}, {"/docs/factura.F64", "B.f64"}},
      // A path with blanks that reached us in pieces is the one container it names.
      {blankParts, {blanks}},
      // Pieces that name no file stay separate containers (and fail their own checks).
      {{"/no/such", "thing.f64"}, {"/no/such", "thing.f64"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContainerArguments(c.arguments), c.containers) << c.arguments.join('|').toStdString();

  for (const char* accepted : {"a.f64", "a.F64", "xf64", "/docs/FACTURA.f64"})
    EXPECT_TRUE(HasF64Extension(accepted)) << accepted;
  for (const char* refused : {"a.pdf", "a.f64 ", "", "f6"}) EXPECT_FALSE(HasF64Extension(refused)) << refused;
}

class RememberedTest : public ::testing::Test {
 protected:
  RememberedTest() : ini_("SORVANI_INI", (dir_.path() / "Sorvex.INI").string()) {}
  testing_support::TempDir dir_;
  testing_support::ScopedEnv ini_;
};

TEST_F(RememberedTest, RecentFilesKeepTheLastTenOnceEach) {
  WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"), QStringLiteral("srv"));
  EXPECT_TRUE(ReadRecentFiles().isEmpty());
  QStringList expected;
  for (int i = 1; i <= 12; ++i) {
    const QString path = QStringLiteral("/facturas/f%1.f64").arg(i);
    expected.prepend(path);
    EXPECT_EQ(AddRecentFile(path), expected.mid(0, kRecentCount));
  }
  // Opened again: moved to the front, never listed twice; blanks at either end kept.
  expected = expected.mid(0, kRecentCount);
  expected.removeAll(QStringLiteral("/facturas/f5.f64"));
  expected.prepend(QStringLiteral("/facturas/f5.f64"));
  EXPECT_EQ(AddRecentFile(QStringLiteral("/facturas/f5.f64")), expected);
  expected.removeLast();
  expected.prepend(QStringLiteral(" /con blancos/f.f64 "));
  EXPECT_EQ(AddRecentFile(QStringLiteral(" /con blancos/f.f64 ")), expected);
  EXPECT_EQ(ReadRecentFiles(), expected);
  // Section MAIN is left as it was.
  EXPECT_EQ(ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER")), QStringLiteral("srv"));
}

TEST_F(RememberedTest, WindowPlacementAndSaveFolderRoundTrip) {
  EXPECT_FALSE(ReadWindowPlacement());
  WriteWindowPlacement({QRect(-20, 40, 900, 700), true});
  const auto placed = ReadWindowPlacement();
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->geometry, QRect(-20, 40, 900, 700));
  EXPECT_TRUE(placed->maximized);
  // A damaged value is no placement at all.
  WriteIniValue(QStringLiteral("WINDOW"), QStringLiteral("WIDTH"), QStringLiteral("ancho"));
  EXPECT_FALSE(ReadWindowPlacement());

  EXPECT_TRUE(ReadSaveFolder().isEmpty());
  WriteSaveFolder(QStringLiteral("/home/ana/Facturas 2026"));
  EXPECT_EQ(ReadSaveFolder(), QStringLiteral("/home/ana/Facturas 2026"));
}

}  // namespace
}  // namespace sorvani
