// The SQL login of the ERP database: the user id from the settings file, the password from the
// desktop's keyring. The password is never written to the settings file, logged or shown.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace sorvani {

// USER from section MAIN, "Brenk" when absent or empty.
QString LoginUserId();

// The keyring entry that holds the password of user on server.
QString KeyringKey(const QString& user, const QString& server);

struct KeyringResult {
  bool ok = false;
  QString password;  // only for a successful read
  QString error;     // the keyring's description of a failure
};

// Blocking keyring access (a local event loop runs meanwhile).
KeyringResult ReadKeyringPassword(const QString& key);
KeyringResult WriteKeyringPassword(const QString& key, const QString& password);

// Asks the user for a password with `prompt`; std::nullopt when cancelled.
using AskPassword = std::function<std::optional<QString>(const QString& prompt)>;

// The password for user on server: from the keyring; without a keyring or a stored password,
// asked once through `ask` and kept in memory for the rest of the process. std::nullopt when the
// user cancels. typed says whether it was asked.
std::optional<QString> LoginPassword(const QString& user, const QString& server, const AskPassword& ask,
                                     bool* typed = nullptr);

// Forgets a password that was typed in the box (after the server refused it), so the next
// connection asks again.
void ForgetTypedPassword();

// `sorvani --set-password`: reads the password from the terminal (without echo) or from standard
// input and stores it in the keyring for USER and SERVER of the settings file. Returns the exit
// code.
int RunSetPassword(int argc, char** argv);

}  // namespace sorvani
