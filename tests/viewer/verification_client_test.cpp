/*
 * Follows a signed container from its file to what the viewer shows. The first two items are read
 * from the file and the embedded name is cut down to a plain file name. A result line, a two-digit
 * code with optional text, is then turned into display text and signer fields, applied to a
 * ContainerRecord, and read back from that record as a banner. The order matters for the record: a
 * result or a cancel is applied first, the local integrity finding is set after it, and the banner
 * is asked for last. Connection messages and print arguments are checked on their own.
 */
#include "verification_client.h"
#include "container_record.h"
#include "print_spool.h"
#include "signer_parts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace sorvani {
namespace {

// Puts the bytes in a fresh file and reads them back through ReadLeadingItems. The close comes
// first because QFile buffers writes and the reader opens the path separately. An exception from
// the reader passes through to the caller, and the folder is still removed.
QStringList Items(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("c.f64");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  file.close();
  return ReadLeadingItems(path);
}

TEST(ContainerItems, ReadingRules) {
  // An item ends at CRLF, LF, a lone CR or the end of the file. Unquoted, it also ends at a comma,
  // so "Factura 12, marzo.pdf" gives "Factura 12"; in quotes the comma stays and the text after
  // the closing quote is dropped. Leading blanks are skipped. Bytes are decoded as Windows-1252,
  // so E9 80 becomes é€.
  const struct {
    QByteArray bytes;
    QStringList items;
  } cases[] = {
      {"<NOMFIC>\r\nfactura.pdf\r\n</NOMFIC>\r\n", {"<NOMFIC>", "factura.pdf"}},
      {"<NOMFIC>\nfactura.pdf\n", {"<NOMFIC>", "factura.pdf"}},
      {"<NOMFIC>\rfactura.pdf\r", {"<NOMFIC>", "factura.pdf"}},
      {"<NOMFIC>factura.pdf\r\nx\r\n", {"<NOMFIC>factura.pdf", "x"}},
      {"<NOMFIC>\r\nFactura 12, marzo.pdf\r\n", {"<NOMFIC>", "Factura 12"}},
      {"  <NOMFIC>\r\n\t \"a, b.pdf\" tail\r\n", {"<NOMFIC>", "a, b.pdf"}},
      {"<NOMFIC>\r\n\r\n</NOMFIC>\r\n", {"<NOMFIC>", ""}},
      {"<NOMFIC>\r\nfactura \xe9\x80.pdf\r\n", {"<NOMFIC>", QString::fromUtf8("factura é€.pdf")}},
      // The positions Windows-1252 leaves unassigned are the C1 controls, so names stay distinct.
      {"<NOMFIC>\r\na\x81\x8d\x8f\x90\x9d.pdf\r\n",
       {"<NOMFIC>", QString::fromUtf16(u"a\u0081\u008d\u008f\u0090\u009d.pdf")}},
      // The positions Windows-1252 leaves unassigned are the C1 controls, so names stay distinct.
      {"<NOMFIC>\r\na\x81\x8d\x8f\x90\x9d.pdf\r\n",
       {"<NOMFIC>", QString::fromUtf16(u"a\u0081\u008d\u008f\u0090\u009d.pdf")}},
      {"<NOMFIC>\r\nC:\\docs\\x.pdf", {"<NOMFIC>", "C:\\docs\\x.pdf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Items(c.bytes), c.items) << c.bytes.constData();
}

TEST(ContainerItems, AFileThatEndsTooEarlyOrCannotBeOpenedIsAnError) {
  EXPECT_THROW(Items(""), ContainerReadError);
  // The second item is missing here, which is an error, while an empty second line, as in the
  // table above, is a valid empty item.
  EXPECT_THROW(Items("<NOMFIC>\r\n"), ContainerReadError);
  EXPECT_THROW(ReadLeadingItems(QDir::tempPath() + "/no/such/container.f64"), ContainerReadError);
  // Only a regular file is read: a FIFO with no writer would otherwise hold the viewer for ever.
  QTemporaryDir dir;
  const QString fifo = dir.filePath("c.f64");
  // This must stop the test on failure: a path that does not exist throws too, so the next check
  // would pass without a FIFO.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_THROW(ReadLeadingItems(fifo), ContainerReadError);
  EXPECT_THROW(ReadLeadingItems(dir.path()), ContainerReadError);
}

TEST(DocumentName, ReducedToAUsableFinalComponent) {
  // Both slashes count as separators, and the folder part goes before the characters are judged:
  // "C:\docs\x.pdf" gives "x.pdf" despite its colon, while "a:b.pdf" gives nothing. An empty
  // result means no usable name, as for dot names, a trailing separator, wildcards or control
  // characters.
  const std::pair<QString, QString> cases[] = {
      {"factura.pdf", "factura.pdf"},
      {"C:\\docs\\x.pdf", "x.pdf"},
      {"..\\..\\Windows\\x.pdf", "x.pdf"},
      {"../../etc/x.pdf", "x.pdf"},
      {"..", ""},
      {".", ""},
      {"C:\\docs\\", ""},
      {"a:b.pdf", ""},
      {"a*.pdf", ""},
      {"a?.pdf", ""},
      {"a|b.pdf", ""},
      {"a<b>.pdf", ""},
      {"a\"b.pdf", ""},
      {QString("a") + QChar(7) + "b.pdf", ""},
      {"Factura 12", "Factura 12"},
  };
  for (const auto& [embedded, reduced] : cases)
    EXPECT_EQ(ReduceDocumentName(embedded), reduced) << embedded.toStdString();
}

// A 00 line keeps its code, and the signer rules below take it in that form. Code 17 gives a fixed
// message whatever its own text says. The other codes lose the code and the blank after it, so
// "18" and "18 " both end up empty.
TEST(DisplayText, FromTheResultLine) {
  EXPECT_EQ(DisplayText("00 NOMBRE ROJO MARIA - NIF 00000000T"), "00 NOMBRE ROJO MARIA - NIF 00000000T");
  EXPECT_EQ(DisplayText("00"), "00");
  EXPECT_EQ(DisplayText("17 No se ha podido establecer conexión"), kConnectionMessage);
  EXPECT_EQ(DisplayText("14 Firma errónea, debido a que el certificado está revocado."),
            "Firma errónea, debido a que el certificado está revocado.");
  EXPECT_EQ(DisplayText("18"), "");
  EXPECT_EQ(DisplayText("18 "), "");
}

TEST(SignerDisplayRules, WhatTheLabelsShow) {
  // The input is display text, not the raw result line. Without a separator it is a failure
  // report. Otherwise part 1 is the name, part 2 the tax number and part 3 a warning that makes
  // the signer not valid: "NOTA" replaces "CERTIFICADO VALIDO". In the entity form, part 3 is the
  // person acting for it and does no such harm.
  const struct {
    QString text;
    bool failure;
    QString name, taxId, warning;
    bool valid;
  } cases[] = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", false, "ROJO MARIA", "00000000T", "CERTIFICADO VALIDO", true},
      // An entity: its name and bare CIF (the person acting for it is shown beside the name).
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", false, "ACME", "X0000000X",
       "CERTIFICADO VALIDO", true},
      {"00 NOMBRE ROJO MARIA - NIF 00000000T - NOTA", false, "ROJO MARIA", "00000000T", "NOTA", false},
      {"00", true, "Desconocido", "Desconocido", "NO ES POSIBLE VALIDAR EL CERTIFICADO", false},
      {"Firma errónea con formato inválido.", true, "Desconocido", "Desconocido",
       "NO ES POSIBLE VALIDAR EL CERTIFICADO", false},
      // A backslash separates too, so this is a signer description, not a failure report.
      {"00 NOMBRE A\\B", false, "A", "B", "CERTIFICADO VALIDO", true},
      // Adjacent separators give an empty part between them; "00 NOMBRE " goes anywhere in part 1.
      {"X 00 NOMBRE Y - \\NIF 1", false, "X Y", "", "NIF 1", false},
  };
  for (const auto& c : cases) {
    const SignerDisplay d = InterpretDisplayText(c.text);
    EXPECT_EQ(d.failure, c.failure) << c.text.toStdString();
    EXPECT_EQ(d.name, c.name) << c.text.toStdString();
    EXPECT_EQ(d.taxId, c.taxId) << c.text.toStdString();
    EXPECT_EQ(d.warning, c.warning) << c.text.toStdString();
    EXPECT_EQ(d.valid, c.valid) << c.text.toStdString();
  }
}

TEST(SignerParts, PersonAndEntityForms) {
  // Stricter than the display rules: the whole line must fit one of two forms, with capitals as
  // shown and no empty name. The 00 code may be left out, but another code is refused. An entity's
  // name runs up to " - CIF ", which is how "ACME - SUCURSAL NORTE" stays whole.
  const struct {
    QString line;
    bool parsed;
    QString name, taxId, representative, representativeNif;
  } cases[] = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", true, "ROJO MARIA", "00000000T", "", ""},
      {"NOMBRE ROJO MARIA - NIF 00000000T", true, "ROJO MARIA", "00000000T", "", ""},
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", true, "ACME", "X0000000X",
       "ROJO MARIA", "00000000T"},
      // The entity's own name may hold the separator.
      {"00 ENTIDAD ACME - SUCURSAL NORTE - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", true,
       "ACME - SUCURSAL NORTE", "X0000000X", "ROJO MARIA", "00000000T"},
      // Not a signer's parts: a note after the NIF, a missing piece, another code, another shape.
      {"00 NOMBRE ROJO MARIA - NIF 00000000T - NOTA", false, "", "", "", ""},
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T - NOTA", false, "", "", "", ""},
      {"00 ENTIDAD ACME - CIF X0000000X", false, "", "", "", ""},
      {"00 ENTIDAD  - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", false, "", "", "", ""},
      {"12 NOMBRE ROJO MARIA - NIF 00000000T", false, "", "", "", ""},
      {"00 nombre ROJO MARIA - NIF 00000000T", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const auto parts = ParseSignerParts(c.line);
    // Checked with ASSERT because the fields below can only be read when a value is present.
    ASSERT_EQ(parts.has_value(), c.parsed);
    if (!parts) continue;
    EXPECT_EQ(parts->name, c.name);
    EXPECT_EQ(parts->taxId, c.taxId);
    EXPECT_EQ(parts->representative, c.representative);
    EXPECT_EQ(parts->representativeNif, c.representativeNif);
    EXPECT_EQ(parts->IsEntity(), !c.representative.isEmpty());
  }
}

// What a result line makes of a record: the verdict by the line's code, and the signer block.
TEST(ContainerRecordRules, VerdictFollowsTheCode) {
  // Code 00 alone is not enough for Valid: the line must also name a signer and carry no note.
  // Code 17 gives Unverified, and the other rows give NotValid. The signer block is shown only
  // where a signer was read; otherwise the report box carries the display text, which for "18" is
  // empty.
  const struct {
    QString line;
    Verdict verdict;
    QString name, taxId, warning;
    bool signerShown;
    QString report;  // the box
  } cases[] = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", Verdict::Valid, "ROJO MARIA", "00000000T",
       "CERTIFICADO VALIDO", true, ""},
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", Verdict::Valid, "ACME",
       "X0000000X", "CERTIFICADO VALIDO", true, ""},
      {"00 NOMBRE ROJO MARIA - NIF 00000000T - NOTA", Verdict::NotValid, "ROJO MARIA", "00000000T", "NOTA",
       true, ""},
      {"00", Verdict::NotValid, "Desconocido", "Desconocido", "NO ES POSIBLE VALIDAR EL CERTIFICADO", false,
       "00"},
      {"17 Sin conexión", Verdict::Unverified, "Desconocido", "Desconocido",
       "NO ES POSIBLE VALIDAR EL CERTIFICADO", false, kConnectionMessage},
      {"12 Firma no válida", Verdict::NotValid, "Desconocido", "Desconocido",
       "NO ES POSIBLE VALIDAR EL CERTIFICADO", false, "Firma no válida"},
      // Never a signer, never valid, for another code: whatever separators its text holds.
      {"13 Caducado - ROJO MARIA - NIF 00000000T", Verdict::NotValid, "Desconocido", "Desconocido",
       "NO ES POSIBLE VALIDAR EL CERTIFICADO", false, "Caducado - ROJO MARIA - NIF 00000000T"},
      {"18", Verdict::NotValid, "", "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    ContainerRecord r;
    // An old value makes the "18" row meaningful: its expected empty name shows that the field was
    // cleared, not merely never set.
    r.signerName = QStringLiteral("antes");
    ApplyResultLine(r, c.line);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.signerName, c.name);
    EXPECT_EQ(r.signerTaxId, c.taxId);
    EXPECT_EQ(r.warning, c.warning);
    EXPECT_EQ(r.signerShown, c.signerShown);
    EXPECT_EQ(r.report, c.report);
    // The person acting for an entity is kept as one text, name and NIF together, and stays empty
    // for a plain signer.
    EXPECT_EQ(r.signerRepresentative,
              c.line.contains(u"ENTIDAD") ? QStringLiteral("ROJO MARIA - NIF 00000000T") : QString());
  }
  ContainerRecord cancelled;
  // A cancel shares the Unverified verdict with code 17; the cancelled flag is what tells them
  // apart.
  ApplyCancel(cancelled);
  EXPECT_EQ(cancelled.verdict, Verdict::Unverified);
  EXPECT_TRUE(cancelled.cancelled);
}

// Every outcome but a valid signature is marked over the document, with its reason by code.
TEST(ContainerRecordRules, BannerSaysWhy) {
  // NotValid opens with "FIRMA NO VÁLIDA" and offers no retry; Unverified opens with "SIN
  // VERIFICAR" and does. Codes 13 to 15 pass on the service's own text, while 12 and 16 use fixed
  // wording, so "Firma ilegible" is not shown. Code 18 has no text here, so its banner names the
  // code.
  const struct {
    QString line;  // empty: cancelled
    QString text;  // empty: no banner
    bool retry;
  } cases[] = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", "", false},
      {"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T", "", false},
      {"12 Firma no válida",
       "FIRMA NO VÁLIDA: el documento no coincide con su firma: se ha modificado después de firmarse.",
       false},
      {"13 Certificado caducado", "FIRMA NO VÁLIDA: Certificado caducado", false},
      {"14 Certificado revocado", "FIRMA NO VÁLIDA: Certificado revocado", false},
      {"15 Certificado no reconocido", "FIRMA NO VÁLIDA: Certificado no reconocido", false},
      {"16 Firma ilegible", "FIRMA NO VÁLIDA: la firma está dañada o no tiene un formato válido.", false},
      {"18", "FIRMA NO VÁLIDA: el servicio no ha aceptado la firma (código 18).", false},
      {"00 NOMBRE ROJO MARIA - NIF 00000000T - NOTA", "FIRMA NO VÁLIDA: NOTA", false},
      {"00", "FIRMA NO VÁLIDA: la respuesta del servicio no identifica al firmante.", false},
      {"17 Sin conexión",
       "SIN VERIFICAR: no se ha podido conectar con el servicio de verificación; la firma no se ha "
       "comprobado.",
       true},
      {"", "SIN VERIFICAR: se canceló la verificación; la firma no se ha comprobado.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    ContainerRecord r;
    if (c.line.isEmpty())
      ApplyCancel(r);
    else
      ApplyResultLine(r, c.line);
    const auto banner = BannerFor(r);
    ASSERT_EQ(banner.has_value(), !c.text.isEmpty());
    if (!banner) continue;
    EXPECT_EQ(banner->text, c.text);
    EXPECT_EQ(banner->retry, c.retry);
  }
}

// What this machine found of the signature adds to the mark of an unverified container, and is
// never read where the service gave its verdict.
TEST(ContainerRecordRules, LocalIntegrityOnlyAddsToTheUnverifiedMark) {
  // The opening that the code 17 rows share; each row adds its own ending, punctuation included.
  const QString offline =
      QStringLiteral("SIN VERIFICAR: no se ha podido conectar con el servicio de verificación");
  // Even a local mismatch leaves the banner at "SIN VERIFICAR", with the finding added to it. A
  // cancelled check gets the same addition as a failed connection.
  const struct {
    QString line;  // empty: cancelled
    LocalIntegrity local;
    QString text;  // empty: no banner
  } cases[] = {
      {"17 Sin conexión", LocalIntegrity::Matches,
       offline + ". Integridad comprobada en este equipo; certificado sin verificar por el servicio."},
      {"", LocalIntegrity::Matches,
       "SIN VERIFICAR: se canceló la verificación. Integridad comprobada en este equipo; certificado sin "
       "verificar por el servicio."},
      {"17 Sin conexión", LocalIntegrity::Mismatch,
       offline + ". LA FIRMA NO CORRESPONDE AL DOCUMENTO: comprobado en este equipo, el documento se ha "
                 "modificado después de firmarse."},
      {"17 Sin conexión", LocalIntegrity::Unreadable,
       offline + "; la firma no se ha podido leer en este equipo."},
      {"17 Sin conexión", LocalIntegrity::NotChecked, offline + "; la firma no se ha comprobado."},
      // The service's verdict stands.
      {"00 NOMBRE ROJO MARIA - NIF 00000000T", LocalIntegrity::Matches, ""},
      {"12 Firma no válida", LocalIntegrity::Matches,
       "FIRMA NO VÁLIDA: el documento no coincide con su firma: se ha modificado después de firmarse."},
      {"15 Certificado no reconocido", LocalIntegrity::Matches, "FIRMA NO VÁLIDA: Certificado no reconocido"},
  };
  for (const auto& c : cases) {
    // The local state is part of the trace because several rows use the same line.
    SCOPED_TRACE(c.line.toStdString() + " " + std::to_string(static_cast<int>(c.local)));
    ContainerRecord r;
    if (c.line.isEmpty())
      ApplyCancel(r);
    else
      ApplyResultLine(r, c.line);
    const Verdict verdict = r.verdict;
    // Set only after the result is applied, because applying a result line resets this field to
    // NotChecked. The saved verdict then shows that the local finding does not change it.
    r.localIntegrity = c.local;
    const auto banner = BannerFor(r);
    ASSERT_EQ(banner.has_value(), !c.text.isEmpty());
    EXPECT_EQ(r.verdict, verdict);
    if (banner) {
      EXPECT_EQ(banner->text, c.text);
    }
  }
  // A new answer forgets what was found here.
  ContainerRecord r;
  ApplyResultLine(r, QStringLiteral("17 Sin conexión"));
  r.localIntegrity = LocalIntegrity::Matches;
  // The finding belonged to the earlier code 17 answer; after this line it must be back to
  // NotChecked, not still Matches.
  ApplyResultLine(r, QStringLiteral("12 Firma no válida"));
  EXPECT_EQ(r.localIntegrity, LocalIntegrity::NotChecked);
}

TEST(ConnectionFailure, NamesAServiceOnThisMachine) {
  // Loopback by IPv4 address, by name and by bracketed IPv6 address, each with its own port.
  for (const char* url :
       {"https://127.0.0.1:8443/sincertificados", "https://localhost:9/x", "https://[::1]:8443/s"}) {
    const QString text = ConnectionFailureText(QString::fromUtf8(url));
    // Only the text before the first carriage return is shared with the general message; what
    // follows names the address that did not answer and leaves out the internet.
    EXPECT_TRUE(text.startsWith(kConnectionMessage.left(kConnectionMessage.indexOf(u'\r')))) << url;
    EXPECT_TRUE(text.contains(QString::fromUtf8(url) + QStringLiteral(") no responde")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("internet"))) << url;
  }
  // Elsewhere, or unknown: the message of the agency's own service.
  for (const char* url : {"https://verifica.example.org/sincertificados", ""})
    EXPECT_EQ(ConnectionFailureText(QString::fromUtf8(url)), kConnectionMessage) << url;
}

TEST(PrintSpool, TheDocumentGoesToTheQueueAsItIs) {
  SpoolRequest r;
  r.printer = QStringLiteral("Oficina");
  // The leading dash would make the name look like an option, so "--" must come before it. Fields
  // left at their defaults add no arguments.
  r.file = QStringLiteral("-factura.pdf");
  EXPECT_EQ(SpoolArguments(r), (QStringList{"-d", "Oficina", "--", "-factura.pdf"}));
  // The same request with the optional fields filled in: pages 2 and 3 become the single range
  // "2-3", and the file still comes last, after "--".
  r.title = QStringLiteral("factura.pdf");
  r.copies = 2;
  r.fromPage = 2;
  r.toPage = 3;
  r.duplex = true;
  EXPECT_EQ(SpoolArguments(r), (QStringList{"-d", "Oficina", "-t", "factura.pdf", "-n", "2", "-P", "2-3",
                                            "-o", "sides=two-sided-long-edge", "--", "-factura.pdf"}));
}

}  // namespace
}  // namespace sorvani
