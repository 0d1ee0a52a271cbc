// `sorvani --set-password`: stores the ERP login password in the keyring.
#include <QCoreApplication>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "erp/password.h"
#include "settings.h"

namespace sorvani {
namespace {

// One line from standard input; without echo when it is a terminal.
bool ReadSecretLine(const char* prompt, std::string& line) {
  // Input from a pipe or file gets no prompt and no terminal changes.
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo is turned off; the terminal still delivers whole lines, so Backspace keeps
    // working.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Enter was not echoed either, so the line break is written here.
    std::fputs("\n", stderr);
  }
  // Input with Windows line ends leaves a carriage return behind: "abc\r\n" is read as "abc\r" and
  // becomes "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // False means that nothing could be read; a last line without a line break still counts.
  return ok;
}

void Wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

int RunSetPassword(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  int appArgc = argc > 0 ? 1 : 0;
  // The keyring helper refuses to work without an application object, and this command may run
  // before one exists.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(appArgc, argv);

  const QString user = LoginUserId();
  const QString server = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"));
  std::fprintf(stderr, "Usuario %s, servidor %s\n", user.toLocal8Bit().constData(),
               server.toLocal8Bit().constData());

  std::string first;
  std::string second;
  if (!ReadSecretLine("Contraseña: ", first)) {
    std::fputs("No se ha leído ninguna contraseña.\n", stderr);
    return 1;
  }
  // Only a person at a terminal is asked twice, since typing is invisible there; piped input
  // supplies the password once.
  if (::isatty(STDIN_FILENO) == 1) {
    const bool read = ReadSecretLine("Repita la contraseña: ", second);
    const bool same = read && second == first;
    Wipe(second);
    if (!same) {
      Wipe(first);
      std::fputs("Las contraseñas no coinciden.\n", stderr);
      return 1;
    }
  }
  QString password = QString::fromUtf8(first);
  Wipe(first);
  // The key comes from the same function LoginPassword uses, so a later login with this user and
  // server finds the entry.
  const KeyringResult result = WriteKeyringPassword(KeyringKey(user, server), password);
  password.fill(u'\0');
  if (!result.ok) {
    std::fprintf(stderr, "No se ha podido guardar la contraseña en el llavero: %s\n",
                 result.error.toLocal8Bit().constData());
    return 1;
  }
  std::fputs("Contraseña guardada en el llavero.\n", stderr);
  return 0;
}

}  // namespace sorvani
