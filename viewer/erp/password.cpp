/*
 * Finds the password for a user and server pair: first one typed earlier in this process, then the
 * desktop keyring, and last a prompt to the user. Keyring jobs are asynchronous, so reads and
 * writes share one helper that runs a local event loop until the job answers. An entry is found
 * only under the exact key text it was stored with, so readers and writers must build that key the
 * same way.
 */
#include "erp/password.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include "settings.h"

namespace sorvani {
namespace {

const QString kService = QStringLiteral("Sorvani");

struct TypedPassword {
  QString key;
  QString password;
  bool known = false;
};

// The one password typed in this process; it lives only in memory.
TypedPassword& Typed() {
  static TypedPassword typed;
  return typed;
}

template <typename Job>
KeyringResult Run(Job& job) {
  // Keyring jobs answer through the event loop; without an application there is none.
  if (!QCoreApplication::instance()) return {false, {}, QStringLiteral("No hay bucle de eventos.")};
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // User input is held back during the wait, so a click cannot start another action in the middle
  // of this call; other events still run.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  KeyringResult result;
  result.ok = job.error() == QKeychain::NoError;
  if (!result.ok) result.error = job.errorString();
  return result;
}

}  // namespace

QString LoginUserId() {
  const QString user = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("USER"));
  return user.isEmpty() ? QStringLiteral("Brenk") : user;
}

QString KeyringKey(const QString& user, const QString& server) {
  return user + u'@' + server;
}

KeyringResult ReadKeyringPassword(const QString& key) {
  QKeychain::ReadPasswordJob job(kService);
  // The job lives on this stack frame and is read after it finishes, so it must not delete itself.
  job.setAutoDelete(false);
  job.setKey(key);
  KeyringResult result = Run(job);
  if (result.ok) result.password = job.textData();
  return result;
}

KeyringResult WriteKeyringPassword(const QString& key, const QString& password) {
  QKeychain::WritePasswordJob job(kService);
  job.setAutoDelete(false);
  job.setKey(key);
  job.setTextData(password);
  return Run(job);
}

std::optional<QString> LoginPassword(const QString& user, const QString& server, const AskPassword& ask,
                                     bool* fromBox) {
  const QString key = KeyringKey(user, server);
  TypedPassword& typed = Typed();
  if (fromBox) *fromBox = true;
  // The cache serves one key only: a password typed for one server is not reused for another.
  if (typed.known && typed.key == key) return typed.password;
  // Whatever the keyring's failure, not just a missing entry, the user is asked next.
  if (KeyringResult stored = ReadKeyringPassword(key); stored.ok) {
    if (fromBox) *fromBox = false;
    return stored.password;
  }
  auto answer = ask ? ask(QStringLiteral("Contraseña del usuario %1 en el servidor %2:").arg(user, server))
                    : std::nullopt;
  // Cancelling leaves the remembered entry as it was.
  if (!answer) return std::nullopt;
  typed = {key, *answer, true};
  return answer;
}

void ForgetTypedPassword() {
  TypedPassword& typed = Typed();
  typed.password.fill(u'\0');
  typed = {};
}

}  // namespace sorvani
