// Shared pieces of the archive tests: a desktop that answers from a script and a database with
// the demo data and a few entries for the edge cases.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop.h"
#include "erp_support.h"

namespace archivetest {

using sorvani::MsgAnswer;
using sorvani::MsgButtons;
using sorvani::MsgIcon;

class Desktop final : public sorvani::Desktop {
 public:
  struct Shown {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
  };
  std::vector<Shown> messages;
  std::deque<MsgAnswer> answers;  // Yes/No questions; No when none is left
  std::deque<std::optional<QString>> inputs;
  std::deque<std::optional<QString>> saves;
  std::vector<sorvani::FileDialogRequest> saveRequests;
  std::vector<QString> inputPrompts;
  std::function<void()> onDoEvents;

  MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                       MsgAnswer) override {
    messages.push_back({text, buttons, icon, title});
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (answers.empty()) return MsgAnswer::No;
    const MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString&) override {
    inputPrompts.push_back(prompt + u'|' + title);
    return Next(inputs);
  }
  std::optional<QString> PasswordBox(const QString&, const QString&) override {
    return QStringLiteral("erp-test");
  }
  std::optional<QString> OpenFileName(const sorvani::FileDialogRequest&) override { return std::nullopt; }
  std::optional<QString> SaveFileName(const sorvani::FileDialogRequest& request) override {
    saveRequests.push_back(request);
    return Next(saves);
  }
  bool OpenUrl(const QUrl&) override { return false; }
  void SetBusy(bool) override {}
  void DoEvents() override {
    QCoreApplication::processEvents();
    if (onDoEvents) onDoEvents();
  }
  // Nothing here may end the process: say so loudly rather than pass silently.
  [[noreturn]] void EndProcess(int code) override {
    std::fprintf(stderr, "unexpected EndProcess(%d)\n", code);
    std::_Exit(99);
  }

  QStringList Texts() const {
    QStringList t;
    for (const auto& m : messages) t << m.text;
    return t;
  }

 private:
  static std::optional<QString> Next(std::deque<std::optional<QString>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto a = queue.front();
    queue.pop_front();
    return a;
  }
};

// Two companies (series A = 1 and B = 2 of company 1, A = 3 of company 2) and entries of company 1:
//   1: linked (an attachment "factura.f64" exists); 4: series B; 5: another book; 10: no matching
//   account; 11: a tax id and a code with apostrophes; 12, 13: the days around 2026.
inline void LoadData(erptest::TestDatabase& db) {
  const char* rows[] = {
      "INSERT INTO tblEmpresas (IdNumero, Codigo, NombreCial) VALUES (1, '001', 'Comercial Ejemplo S.L.')",
      "INSERT INTO tblEmpresas (IdNumero, Codigo, NombreCial) VALUES (2, '002', 'Distribuciones Prueba "
      "S.A.')",
      "INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (1, 1, 'A')",
      "INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (2, 1, 'B')",
      "INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (3, 2, 'A')",
      "INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (1, 1, '40000001')",
      "INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (2, 99, '49999999')",
  };
  for (const char* sql : rows) db.admin().Execute(QString::fromUtf8(sql));
  const char* entries[] = {
      "1, '2026/0001', 'Suministros Norte S.L.', 'B00000000', 'F-1001', '2026-01-15', 1210.00, 1, 1, 0",
      "4, '2026/0004', 'Suministros Norte S.L.', 'B00000000', 'F-1077', '2026-03-28', 605.00, 1, 2, 0",
      "5, '2026/0005', 'Suministros Norte S.L.', 'B00000000', 'F-1078', '2026-03-29', 121.00, 1, 1, 1",
      "10, '2026/0010', 'Sin Cuenta S.L.', 'B00000000', 'F-2000', '2026-06-01', 50.00, 99, 1, 0",
      "11, 'O''2026', 'O''Brien Ltd', 'X''1', 'D''1', '2026-07-01', 10.00, 1, 1, 0",
      "12, '2025/0099', 'Suministros Norte S.L.', 'B00000000', 'F-0999', '2025-12-31', 1.00, 1, 1, 0",
      "13, '2027/0001', 'Suministros Norte S.L.', 'B00000000', 'F-3000', '2027-01-01', 2.00, 1, 1, 0",
  };
  for (const char* values : entries) {
    db.admin().Execute(
        QStringLiteral("INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, "
                       "Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro) VALUES (1, ") +
        QString::fromUtf8(values) + u')');
  }
  db.admin().Execute(
      QStringLiteral("INSERT INTO tblFiles (IdEmpresa, IdNumero, IdTableParent, IdItemParent, NombreArchivo) "
                     "VALUES (1, 1, 1032, 1, 'factura.f64')"));
}

// Runs handler on each modal window that opens while the guard lives (polled on the event loop).
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == last_) return;
      last_ = modal;
      seen.push_back(modal->objectName());
      handler_(modal);
    });
    timer_.start();
  }
  QStringList seen;

 private:
  std::function<void(QWidget*)> handler_;
  QTimer timer_;
  QPointer<QWidget> last_;
};

}  // namespace archivetest
