/*
 * Builds the navigation block as HTML appended to the page text: a count line, then the previous
 * link, the page numbers and the next link. Append takes page indexes from 0 while ShownNumbers
 * works from 1, so numbers are shifted by one wherever the two meet. Link targets come from the
 * page set's paths by index, so a page can link to one not yet written. Wording and links go
 * through the encoder because the page has its own code page, while markup and digits are appended
 * as plain ASCII.
 */
#include "page/PageNavigation.h"

#include <QString>
#include <algorithm>

#include "page/LinkText.h"
#include "page/PageSet.h"
#include "page/RelativeLinker.h"
#include "platform/CodePage.h"
#include "platform/SystemTexts.h"

namespace {

// Pages shown on each side of the current one.
constexpr int kNeighbours = 1;

}  // namespace

std::vector<int> CPageNavigation::ShownNumbers(int current, int count) {
  std::vector<int> kept = {1};
  // The bounds 2 and count - 1 leave out the first and last page, which are added separately, so
  // no number comes twice.
  for (int number = std::max(2, current - kNeighbours); number <= std::min(count - 1, current + kNeighbours); ++number)
    kept.push_back(number);
  if (count > 1) kept.push_back(count);
  std::vector<int> numbers;
  int last = 0;
  for (int number : kept) {
    // For page 5 of 10 the kept numbers 1, 4, 5, 6, 10 become 1, 0, 4, 5, 6, 0, 10. For page 4 the
    // step from 1 to 3 skips only 2, which is put in itself.
    if (number == last + 2) numbers.push_back(last + 1);
    else if (number > last + 2) numbers.push_back(0);
    numbers.push_back(number);
    last = number;
  }
  return numbers;
}

QByteArray CPageNavigation::Grouped(qint64 number) {
  QByteArray digits = QByteArray::number(number);
  const qsizetype lead = number < 0 ? 1 : 0;
  // Working from the right keeps the positions still to come unmoved by an insert. Stopping at
  // `lead` avoids a comma before the first digit or right after a minus sign.
  for (qsizetype at = digits.size() - 3; at > lead; at -= 3) digits.insert(at, ',');
  return digits;
}

void CPageNavigation::Append(const IPageSet& pages, int index, int count, qint64 first, qint64 last, qint64 total,
                             bool bAbsolute, CPageEncoder& encoder, QByteArray* page) {
  const QByteArray here = pages.PathOf(index);
  const CRelativeLinker linker;
  const auto appendLink = [&](int to, const char* rel, const QByteArray& text) {
    const QByteArray target = pages.PathOf(to);
    const QByteArray link = bAbsolute ? target : linker.RelativeLink(here, target);
    page->append("<A href=\"");
    AppendLinkForPage(link.constData(), link.size(), encoder, page);
    page->append('"');
    if (rel) {
      page->append(" rel=\"");
      page->append(rel);
      page->append('"');
    }
    page->append('>');
    page->append(text);
    page->append("</A>");
  };

  // The order matters: the total fills the lowest-numbered place in the text, then the first
  // entry, then the last.
  const QString line = QString::fromUtf8(SystemTexts::kPageCount)
                           .arg(QString::fromLatin1(Grouped(total)), QString::fromLatin1(Grouped(first)),
                                QString::fromLatin1(Grouped(last)));
  page->append("<DIV class=\"pemtar-pages\" align=\"center\">\r\n<P>");
  encoder.Append(line.toUtf8(), EPageText::Shown, page);
  page->append("</P>\r\n<P>");
  bool bSpace = false;
  const auto space = [&]() {
    if (bSpace) page->append(' ');
    bSpace = true;
  };
  if (index > 0) {
    space();
    appendLink(index - 1, "prev", encoder.Convert(SystemTexts::kPagePrevious, EPageText::Shown));
  }
  for (int number : ShownNumbers(index + 1, count)) {
    space();
    if (number == 0)
      encoder.Append(QByteArray(SystemTexts::kPageGap), EPageText::Shown, page);
    else if (number == index + 1)
      page->append("<STRONG>" + QByteArray::number(number) + "</STRONG>");
    else
      appendLink(number - 1, nullptr, QByteArray::number(number));
  }
  if (index + 1 < count) {
    space();
    appendLink(index + 1, "next", encoder.Convert(SystemTexts::kPageNext, EPageText::Shown));
  }
  page->append("</P>\r\n</DIV>\r\n");
}
