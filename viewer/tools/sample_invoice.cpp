// sample_invoice: writes the demo's invoices, a PDF one and an HTML one, so the demo signs
// realistic documents made by our own code.
//   sample_invoice pdf FILE     the invoice of the person signer (ROJO MARIA, NIF 00000000T)
//   sample_invoice html FILE    the invoice of the entity signer (ACME, CIF X0000000X)
// The figures match the VAT-register entries of the demo ERP database, so a demo invoice can
// be archived against its own entry.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The issuer or the customer. PersonInvoice and EntityInvoice fill it by position, so the field
// order here must match their initializers.
struct Party {
  QString name;
  QString taxLabel;  // "NIF" or "CIF"
  QString taxId;
  // One entry per printed line. In the PDF four entries fit before the table band begins at 84 mm.
  QStringList address;
};

// One invoice row. Its amount is not stored: it is quantity * unitCents wherever it is printed or
// summed.
struct Line {
  QString description;
  int quantity;
  // Price before VAT, in cents: 3500 prints as 35,00 €.
  long long unitCents;
};

// Holds only the inputs. Both writers take the amounts from ComputeTotals, so they cannot drift
// from the lines.
struct Invoice {
  QString number;
  QString date;  // already in Spanish form, dd/mm/yyyy
  QString dueDate;
  Party issuer;
  Party customer;
  std::vector<Line> lines;
  // A whole percentage, one rate for the whole invoice.
  int vatPercent;
  QString payment;
};

// Amounts are whole cents so that base, tax and total add up exactly as printed.
struct Totals {
  long long base = 0;
  long long vat = 0;
  long long total = 0;
};

// Sums the lines first and taxes the sum once, so no rounding builds up per line. The person's
// invoice gives 4 * 3500 + 6000 = 20000, VAT 4200, total 24200; the entity's gives 16500 + 7200 +
// 6300 = 30000, VAT 6300, total 36300.
Totals ComputeTotals(const Invoice& inv) {
  Totals t;
  for (const Line& l : inv.lines) t.base += l.quantity * l.unitCents;
  // Adding 50 before the division rounds to the nearest cent, halves up, for a base that is not
  // negative: a base of 50 at 21 % is (1050 + 50) / 100 = 11.
  t.vat = (t.base * inv.vatPercent + 50) / 100;
  t.total = t.base + t.vat;
  return t;
}

// Spanish money form: thousands with ".", decimals with ",", then the euro sign.
QString Money(long long cents) {
  // The sign is taken off first: -5 / 100 is 0, which would lose it, while this way -5 prints as
  // "-0,05 €".
  const bool negative = cents < 0;
  if (negative) cents = -cents;
  QString whole = QString::number(cents / 100);
  // Works from the right, so an inserted dot never shifts the positions still to be visited:
  // 1234567 cents give "12345", then "12.345", and print as "12.345,67 €".
  for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u'.');
  return QStringLiteral("%1%2,%3 €")
      .arg(negative ? QStringLiteral("-") : QString(), whole)
      .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Drawn by WritePdf. The fields are given in the order of Invoice, the issuer before the customer,
// and the amounts of the lines are in cents.
Invoice PersonInvoice() {
  return Invoice{
      QStringLiteral("FAC-0042"),
      QStringLiteral("10/03/2026"),
      QStringLiteral("09/04/2026"),
      {QStringLiteral("MARÍA ROJO"),
       QStringLiteral("NIF"),
       QStringLiteral("00000000T"),
       {QStringLiteral("Calle de la Alameda, 14, 2.º B"), QStringLiteral("28014 Madrid")}},
      {QStringLiteral("Comercial Ejemplo S.L."),
       QStringLiteral("CIF"),
       QStringLiteral("B00000001"),
       {QStringLiteral("Polígono Industrial Los Olivos, nave 7"), QStringLiteral("28906 Getafe (Madrid)")}},
      {{QStringLiteral("Consultoría fiscal, marzo de 2026 (horas)"), 4, 3500},
       {QStringLiteral("Revisión del libro registro de IVA"), 1, 6000}},
      21,
      QStringLiteral("Transferencia a ES00 0000 0000 0000 0000 0000 a 30 días"),
  };
}

// Written by WriteHtml. The same positional order applies as in PersonInvoice, and its three lines
// add up to a base of 300,00 €.
Invoice EntityInvoice() {
  return Invoice{
      QStringLiteral("FAC-0050"),
      QStringLiteral("02/04/2026"),
      QStringLiteral("02/05/2026"),
      {QStringLiteral("ACME Suministros Técnicos S.A."),
       QStringLiteral("CIF"),
       QStringLiteral("X0000000X"),
       {QStringLiteral("Avenida del Puerto, 221"), QStringLiteral("46023 Valencia")}},
      {QStringLiteral("Distribuciones Prueba S.A."),
       QStringLiteral("CIF"),
       QStringLiteral("A00000002"),
       {QStringLiteral("Calle Mayor, 5"), QStringLiteral("50001 Zaragoza")}},
      {{QStringLiteral("Tóner láser negro, referencia TN-240"), 6, 2750},
       {QStringLiteral("Paquete de papel A4, 80 g/m² (500 hojas)"), 20, 360},
       {QStringLiteral("Portes y embalaje"), 1, 6300}},
      21,
      QStringLiteral("Domiciliación bancaria al vencimiento"),
  };
}

// ---------- HTML: one self-contained file, no scripts and nothing fetched from elsewhere ----------

QString Esc(const QString& s) {
  // Every text taken from an invoice goes through here before it enters the markup; <, >, & and
  // the double quote become entities.
  return s.toHtmlEscaped();
}

// Returns one column of the parties block. The caller opens and closes the surrounding div.
QString PartyHtml(const QString& heading, const Party& p) {
  // All four values go into a single arg call, which replaces the placeholders in one pass, so a
  // "%1" inside a name would stay plain text.
  QString html = QStringLiteral("<div class=\"party\"><h2>%1</h2><p><strong>%2</strong><br>%3: %4")
                     .arg(Esc(heading), Esc(p.name), Esc(p.taxLabel), Esc(p.taxId));
  for (const QString& a : p.address) html += QStringLiteral("<br>") + Esc(a);
  return html + QStringLiteral("</p></div>\n");
}

// Builds the page in three steps: the table rows, the head with the parties, then the table and
// totals around those rows.
QString InvoiceHtml(const Invoice& inv) {
  const Totals t = ComputeTotals(inv);
  QString rows;
  for (const Line& l : inv.lines) {
    // Rows are finished markup with their texts already escaped, which is why they are inserted
    // below without Esc.
    rows += QStringLiteral(
                "<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr>\n")
                .arg(Esc(l.description), QString::number(l.quantity), Esc(Money(l.unitCents)),
                     Esc(Money(l.quantity * l.unitCents)));
  }
  // The policy blocks every load and allows only the inline style block, so images, fonts or
  // scripts added later would not work without changing it. The text is also an arg pattern: a
  // percent sign followed by a digit is a placeholder, while "100%;" in the styles is left alone.
  // %1 is used twice, in the title and in the heading.
  QString html = QStringLiteral(
                     "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                     "style-src 'unsafe-inline'\">\n"
                     "<title>Factura %1</title>\n<style>\n"
                     "body{font-family:'Liberation Sans',Arial,sans-serif;color:#222;margin:2em auto;"
                     "max-width:46em}\n"
                     "header{display:flex;justify-content:space-between;border-bottom:3px solid #1f4e79;"
                     "padding-bottom:.5em}\n"
                     "h1{color:#1f4e79;margin:0;font-size:2em}h2{font-size:.9em;color:#555;"
                     "text-transform:uppercase;margin:0 0 .3em}\n"
                     ".parties{display:flex;gap:2em;margin:1.5em 0}.party{flex:1}\n"
                     "table{width:100%;border-collapse:collapse}th{background:#1f4e79;color:#fff;"
                     "text-align:left;padding:.4em}\n"
                     "td{border-bottom:1px solid #ccc;padding:.4em}.n{text-align:right;white-space:nowrap}\n"
                     ".totals{margin-left:auto;width:50%;margin-top:1em}.totals td{border:none}"
                     ".totals tr.total td{font-weight:bold;border-top:2px solid #1f4e79}\n"
                     "footer{margin-top:2em;font-size:.85em;color:#555}\n"
                     "</style>\n</head>\n<body>\n<header><div><h1>FACTURA</h1><p>N.º %1</p></div>"
                     "<div class=\"n\"><p>Fecha de expedición: %2<br>Vencimiento: %3</p></div></header>\n"
                     "<div class=\"parties\">\n")
                     .arg(Esc(inv.number), Esc(inv.date), Esc(inv.dueDate));
  // The issuer comes first, as in the PDF; the two blocks sit side by side in the flex container
  // opened above.
  html += PartyHtml(QStringLiteral("Emisor"), inv.issuer);
  html += PartyHtml(QStringLiteral("Cliente"), inv.customer);
  html += QStringLiteral(
              "</div>\n<table>\n<tr><th>Concepto</th><th class=\"n\">Cantidad</th><th class=\"n\">Precio</th>"
              "<th class=\"n\">Importe</th></tr>\n%1</table>\n"
              "<table class=\"totals\">\n<tr><td>Base imponible</td><td class=\"n\">%2</td></tr>\n"
              "<tr><td>IVA %3 %</td><td class=\"n\">%4</td></tr>\n"
              "<tr class=\"total\"><td>Total factura</td><td class=\"n\">%5</td></tr>\n</table>\n"
              "<footer><p>Forma de pago: %6</p><p>Factura firmada electrónicamente.</p></footer>\n"
              "</body>\n</html>\n")
              .arg(rows, Esc(Money(t.base)), QString::number(inv.vatPercent), Esc(Money(t.vat)),
                   Esc(Money(t.total)), Esc(inv.payment));
  return html;
}

// Returns false when the file cannot be opened or written in full; an existing file is
// overwritten.
bool WriteHtml(const Invoice& inv, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = InvoiceHtml(inv).toUtf8();
  // QFile buffers its writes, so a full disk may show only at the flush; both the byte count and
  // the flush must succeed.
  return file.write(bytes) == bytes.size() && file.flush();
}

// ---------- PDF: an A4 page drawn in millimetres ----------

class PdfPage {
 public:
  // The resolution must be the one set on the writer, or all positions and sizes come out scaled
  // wrongly.
  explicit PdfPage(QPainter& p, int dpi) : p_(p), dpi_(dpi) {}
  // An inch is 25.4 mm, so at 300 dpi 10 mm are about 118 device units.
  double Mm(double mm) const { return mm * dpi_ / 25.4; }
  // Sets the pen as well as the font. Both stay in force for the Text calls that follow, until the
  // next Font call.
  void Font(double points, bool bold = false, QColor color = QColor(0x22, 0x22, 0x22)) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    p_.setFont(f);
    p_.setPen(color);
  }
  // Text in the box (x, y, w, h) in millimetres.
  void Text(double x, double y, double w, double h, const QString& text, int flags = Qt::AlignLeft) {
    // Text is centred vertically in its box, so cells of equal y and height line up even when
    // their font sizes differ.
    p_.drawText(QRectF(Mm(x), Mm(y), Mm(w), Mm(h)), flags | Qt::AlignVCenter | Qt::TextWordWrap, text);
  }
  void Fill(double x, double y, double w, double h, QColor color) {
    p_.fillRect(QRectF(Mm(x), Mm(y), Mm(w), Mm(h)), color);
  }
  // A line is a thin filled box: y is its upper edge, the thickness is in millimetres and the pen
  // is not touched.
  void HLine(double x, double y, double w, double thickness, QColor color) {
    Fill(x, y, w, thickness, color);
  }

 private:
  // Borrowed, so the painter must outlive the page.
  QPainter& p_;
  int dpi_;
};

// The same blue and grey as in the styles of InvoiceHtml, so both kinds of invoice look alike.
const QColor kBlue(0x1f, 0x4e, 0x79);
const QColor kGrey(0x55, 0x55, 0x55);

// Draws a block 85 mm wide from the corner (x, y) down. At x = 20 and x = 110 the two blocks leave
// a gap of 5 mm.
void DrawParty(PdfPage& page, double x, double y, const QString& heading, const Party& party) {
  page.Font(8, true, kGrey);
  page.Text(x, y, 85, 5, heading.toUpper());
  page.Font(10, true);
  page.Text(x, y + 5, 85, 6, party.name);
  page.Font(10);
  page.Text(x, y + 11, 85, 5, party.taxLabel + QStringLiteral(": ") + party.taxId);
  // The heading takes 5 mm, the name 6 and the tax number 5, so the address starts 16 mm down.
  double line = y + 16;
  for (const QString& a : party.address) {
    page.Text(x, line, 85, 5, a);
    line += 5;
  }
}

// Draws everything on one page and never starts a second. The totals end at 119 + 8 * n mm for n
// lines, so up to 16 lines stay clear of the payment text at 250 mm.
bool WritePdf(const Invoice& inv, const QString& path) {
  constexpr int kDpi = 300;
  QPdfWriter writer(path);
  writer.setResolution(kDpi);
  // With zero margins the painter's origin is the corner of the sheet, so the millimetre positions
  // below count from the paper's edge.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  writer.setTitle(QStringLiteral("Factura ") + inv.number);
  writer.setCreator(QStringLiteral("sample_invoice"));
  QPainter painter;
  // The output file is opened here, so a path that cannot be written is noticed at this call.
  if (!painter.begin(&writer)) return false;
  PdfPage page(painter, kDpi);
  const Totals t = ComputeTotals(inv);

  page.Font(24, true, kBlue);
  page.Text(20, 18, 100, 12, QStringLiteral("FACTURA"));
  page.Font(10);
  page.Text(20, 30, 100, 5, QStringLiteral("N.º ") + inv.number);
  // The box ends at 110 + 80 = 190 mm, where the blue rule below also ends.
  page.Text(110, 20, 80, 5, QStringLiteral("Fecha de expedición: ") + inv.date, Qt::AlignRight);
  page.Text(110, 25, 80, 5, QStringLiteral("Vencimiento: ") + inv.dueDate, Qt::AlignRight);
  page.HLine(20, 38, 170, 0.8, kBlue);

  DrawParty(page, 20, 46, QStringLiteral("Emisor"), inv.issuer);
  DrawParty(page, 110, 46, QStringLiteral("Cliente"), inv.customer);

  // From here y runs down the page and the totals follow the last row. The columns end at 118,
  // 136, 162 and 188 mm, inside the band from 20 to 190.
  double y = 84;
  page.Fill(20, y, 170, 8, kBlue);
  page.Font(9, true, Qt::white);
  page.Text(22, y, 96, 8, QStringLiteral("Concepto"));
  page.Text(118, y, 18, 8, QStringLiteral("Cantidad"), Qt::AlignRight);
  page.Text(138, y, 24, 8, QStringLiteral("Precio"), Qt::AlignRight);
  page.Text(164, y, 24, 8, QStringLiteral("Importe"), Qt::AlignRight);
  y += 8;
  for (const Line& l : inv.lines) {
    // Also brings back the dark pen: the header row left it white, which would not show on the
    // page.
    page.Font(9.5);
    page.Text(22, y, 96, 8, l.description);
    page.Text(118, y, 18, 8, QString::number(l.quantity), Qt::AlignRight);
    page.Text(138, y, 24, 8, Money(l.unitCents), Qt::AlignRight);
    page.Text(164, y, 24, 8, Money(l.quantity * l.unitCents), Qt::AlignRight);
    // Advanced before the line is drawn, so the line lies under the row just written.
    y += 8;
    page.HLine(20, y, 170, 0.2, QColor(0xcc, 0xcc, 0xcc));
  }

  y += 6;
  // A local table, so the three rows share one layout and only the grand total differs, being bold
  // with a rule above it.
  const struct {
    QString label;
    long long cents;
    bool bold;
  } totals[] = {{QStringLiteral("Base imponible"), t.base, false},
                {QStringLiteral("IVA %1 %").arg(inv.vatPercent), t.vat, false},
                {QStringLiteral("Total factura"), t.total, true}};
  for (const auto& row : totals) {
    if (row.bold) page.HLine(110, y, 80, 0.6, kBlue);
    page.Font(10, row.bold);
    page.Text(112, y, 46, 7, row.label);
    // Ends at 158 + 30 = 188 mm, flush with the Importe column.
    page.Text(158, y, 30, 7, Money(row.cents), Qt::AlignRight);
    y += 7;
  }

  page.Font(9, false, kGrey);
  // Placed at a fixed height near the foot of the page, whatever the number of lines.
  page.Text(20, 250, 170, 5, QStringLiteral("Forma de pago: ") + inv.payment);
  page.Text(20, 256, 170, 5, QStringLiteral("Factura firmada electrónicamente."));
  // Ending the painter completes the PDF, so it is done here explicitly and its result is
  // returned.
  return painter.end();
}

void Usage(std::FILE* out) {
  std::fputs(
      "usage: sample_invoice pdf FILE    writes the person signer's invoice (FAC-0042) as PDF\n"
      "       sample_invoice html FILE   writes the entity signer's invoice (FAC-0050) as HTML\n",
      out);
}

}  // namespace

// Exit codes: 0 for a written file or the help text, 1 when writing fails, 2 for wrong arguments.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "pdf") != 0 && std::strcmp(argv[1], "html") != 0)) {
    Usage(stderr);
    return 2;
  }
  // A command-line tool: it draws into files and needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is told of the program name only, so it does not read the kind or the file name as options
  // of its own. The application keeps a reference to this variable, which must therefore live as
  // long as app does.
  int qtArgc = 1;
  // Needed before any font is used for the PDF, and created after the platform variable is set
  // because it reads that variable on construction.
  QGuiApplication app(qtArgc, argv);
  const QString path = QString::fromLocal8Bit(argv[2]);
  const bool pdf = std::strcmp(argv[1], "pdf") == 0;
  const bool ok = pdf ? WritePdf(PersonInvoice(), path) : WriteHtml(EntityInvoice(), path);
  if (!ok) {
    std::fprintf(stderr, "sample_invoice: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
