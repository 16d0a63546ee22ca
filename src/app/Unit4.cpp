/*
 * Shows a frameless modal box of fixed size whose background is drawn in code, with the text
 * lines, the link and the Close button as child widgets on top. The constructor places the
 * children at pixel positions that match the picture, such as the rule at y 64 below the text.
 * PaintPicture draws the whole scene again for each paint event and keeps nothing between calls.
 * Both the link and the button end the dialog through accept.
 */
#include "app/Unit4.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QUrl>

#include "app/LinkLabel.h"
#include "output/MakerInfo.h"
#include "varnholt/ProductInfo.h"

namespace {

constexpr int PictureSize = 333;

// The picture: a site map as a tree of glowing pages on a black night sky.
void PaintPicture(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(0, 0, PictureSize, PictureSize, Qt::black);

  QRadialGradient glow(QPointF(110, 220), 220);
  glow.setColorAt(0.0, QColor(20, 50, 110));
  glow.setColorAt(0.6, QColor(8, 18, 45));
  glow.setColorAt(1.0, Qt::black);
  painter.fillRect(0, 0, PictureSize, PictureSize, glow);

  // Faint stars, placed by a fixed little generator so the picture is the same every run.
  unsigned seed = 1807u;
  for (int i = 0; i < 70; ++i) {
    // The product wraps around, which is defined for unsigned types but not for signed ones. The
    // low bits of such a generator repeat quickly, so the coordinates come from bit 8 upwards.
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % PictureSize);
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>((seed >> 8) % PictureSize);
    // The shade runs from 90 to 209, so the blue part reaches 249 at most.
    const int shade = 90 + static_cast<int>((seed >> 4) % 120);
    painter.setPen(QColor(shade, shade, std::min(255, shade + 40)));
    painter.drawPoint(x, y);
  }

  // The tree: a root page, three section pages, and pages below them.
  const QPointF root(80, 110);
  const QPointF sections[] = {{40, 190}, {100, 200}, {160, 185}};
  const QPointF leaves[] = {{22, 265}, {55, 275}, {88, 280}, {118, 270}, {150, 262}, {185, 255}, {215, 240}};
  // Entry i is the index of the section that leaf i hangs from: leaf 3 at (118, 270) belongs to
  // section 1 at (100, 200). A new leaf needs an entry here and a higher bound in the loop below.
  const int leafParent[] = {0, 0, 1, 1, 2, 2, 2};

  // The branches come before the pages for two reasons: the sheets then cover the line ends, and
  // drawPath would fill the curves with the brush that drawPage leaves set.
  QPen line(QColor(90, 160, 255, 170));
  line.setWidthF(1.4);
  painter.setPen(line);
  for (const QPointF& section : sections) {
    QPainterPath path(root);
    // The control points lie straight below the start and straight above the end, so a branch
    // leaves and arrives vertically. For the first section the curve runs from (80, 110) by way of
    // (80, 150) and (40, 150) to (40, 190).
    path.cubicTo(root + QPointF(0, 40), section - QPointF(0, 40), section);
    painter.drawPath(path);
  }
  for (int i = 0; i < 7; ++i) {
    const QPointF from = sections[leafParent[i]];
    QPainterPath path(from);
    path.cubicTo(from + QPointF(0, 30), leaves[i] - QPointF(0, 30), leaves[i]);
    painter.drawPath(path);
  }

  // All measures follow from size: at 14 the halo has a radius of 25.2 and the sheet is 16.8 by
  // 22.4, with its three text lines about 6, 11 and 16 below the top edge.
  auto drawPage = [&painter](QPointF centre, double size, QColor colour) {
    QRadialGradient halo(centre, size * 1.8);
    halo.setColorAt(0.0, QColor(colour.red(), colour.green(), colour.blue(), 110));
    halo.setColorAt(1.0, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, size * 1.8, size * 1.8);
    const QRectF sheet(centre.x() - size * 0.6, centre.y() - size * 0.8, size * 1.2, size * 1.6);
    painter.setBrush(QColor(235, 242, 255));
    painter.setPen(QPen(colour, 1.2));
    painter.drawRoundedRect(sheet, 1.5, 1.5);
    painter.setPen(QPen(colour, 1.0));
    for (int k = 1; k <= 3; ++k) {
      const double y = sheet.top() + sheet.height() * k / 4.5 + 1;
      painter.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
    }
  };
  drawPage(root, 14, QColor(255, 190, 60));
  for (const QPointF& section : sections) drawPage(section, 10, QColor(90, 170, 255));
  for (const QPointF& leaf : leaves) drawPage(leaf, 7, QColor(120, 220, 200));

  // A thin rule under the text lines.
  QLinearGradient rule(174, 0, 320, 0);
  rule.setColorAt(0.0, QColor(90, 160, 255));
  rule.setColorAt(1.0, Qt::transparent);
  painter.setPen(QPen(QBrush(rule), 1.0));
  painter.drawLine(174, 64, 320, 64);
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("Form4");
  setWindowTitle("About");
  setFixedSize(PictureSize, PictureSize);
  setModal(true);

  // The lines start at x 174 of a 333 pixel window: a narrow face keeps them inside it.
  QFont font = this->font();
  font.setPixelSize(11);
  font.setStretch(QFont::Condensed);

  // No layout manages these labels, so each is sized to its text by adjustSize, which has to come
  // after the font is set.
  auto makeText = [&](const char* name, const QString& text, int y) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(225, 232, 245));
    label->setPalette(pal);
    label->move(174, y);
    label->adjustSize();
    return label;
  };
  Label1 = makeText("Label1", "Varnholt  Sitemap Generator", 14);
  Label2 = makeText("Label2", QStringLiteral("(Version %1        Aug,2007)").arg(QString::fromUtf8(ProductVersion)), 29);

  // The caption is the site's host name; the click opens the whole address.
  const QUrl site(QString::fromUtf8(MakerWebSite));
  // An address without a scheme is parsed as a path and has no host; the caption is then the whole
  // text.
  Label3 = new TLinkLabel(site.host().isEmpty() ? site.toString() : site.host(), QColor(96, 160, 255),
                          QColor(150, 200, 255), this);
  Label3->setObjectName("Label3");
  Label3->setFont(font);
  Label3->move(174, 44);
  Label3->adjustSize();
  connect(Label3, &TLinkLabel::clicked, this, &TForm4::Label3Click);

  Button1 = new QPushButton("Close", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(254, 302, 75, 25);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm4::Label3Click() {
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(MakerWebSite)));  // failures are not reported
  accept();
}

void TForm4::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPicture(painter);
}

void TForm4::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On an area of 1920 by 1080 at the origin the centre is (959, 539) and half the box is 166,
    // so it lands at (793, 373). Without a screen the box stays where it is.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(event);
}
