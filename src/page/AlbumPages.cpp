/*
 * Builds one set of pages for the loose entries and then one for each folder of the album tree,
 * all with the same builder. The constructor copies the entries into m_ordered, loose ones first
 * and then folder by folder, and Build walks that same order with a running offset that ties each
 * set to its statuses and its part of the progress. CDecor adds the way up and the folders' cards,
 * asking the page set for each address. The builder is lent pointers to locals, which Build and
 * BuildSet take back before they return.
 */
#include "page/AlbumPages.h"

#include <QString>
#include <limits>

#include "page/LinkText.h"
#include "page/PageBuilder.h"
#include "page/PageDecor.h"
#include "page/PageSet.h"
#include "page/PathTools.h"
#include "page/RelativeLinker.h"
#include "platform/CodePage.h"

namespace {

// N counts the literal's closing zero, so N - 1 bytes are appended: a literal of 4 characters has
// N = 5 and adds 4.
template <size_t N>
void Append(QByteArray* page, const char (&literal)[N]) {
  page->append(literal, static_cast<qsizetype>(N - 1));
}

// What a card shows for a folder without a picture to show.
constexpr char kFolderMark[] = "📁";

}  // namespace

// The way up and the folders' cards, each link made from the page's own
// place as its tables' links are.
class CAlbumPages::CDecor : public IPageDecor {
 public:
  // The tree, the media and the page set are not copied and must outlive the decor. `media` may be
  // null, and then each card shows the folder mark.
  CDecor(const CAlbumTree& tree, const std::vector<SEntryMedia>* media, const IAlbumPageSet& pages,
         const QByteArray& title, bool bAbsolute)
      : m_tree(tree), m_pMedia(media), m_pages(pages), m_title(title), m_bAbsolute(bAbsolute) {}

  // The pages to come are those of `album`, or of the first page for -1.
  void SetAlbum(int album) { m_nAlbum = album; }

  // Each page of a folder gets the way up, but only its page 0 gets the cards of the folders
  // inside it. The first page's set gets nothing here; its cards come from AppendBottom, after the
  // entries.
  void AppendTop(int index, const QByteArray& pagePath, CPageEncoder& encoder, QByteArray* page) override {
    if (m_nAlbum < 0) return;
    AppendTrail(pagePath, encoder, page);
    if (index == 0) AppendCards(m_tree.Albums()[static_cast<size_t>(m_nAlbum)].m_children, pagePath, encoder, page);
  }

  void AppendBottom(int index, const QByteArray& pagePath, CPageEncoder& encoder, QByteArray* page) override {
    if (m_nAlbum < 0 && index == 0) AppendCards(m_tree.Tops(), pagePath, encoder, page);
  }

 private:
  // A relative link depends on where the page holding it lies, so it has to be made for each page
  // and cannot be kept from one to the next.
  void AppendLink(const QByteArray& pagePath, const QByteArray& target, CPageEncoder& encoder, QByteArray* page) {
    const QByteArray link = m_bAbsolute ? target : m_linker.RelativeLink(pagePath, target);
    AppendLinkForPage(link.constData(), link.size(), encoder, page);
  }

  void AppendTrail(const QByteArray& pagePath, CPageEncoder& encoder, QByteArray* page) {
    Append(page, "<DIV class=\"pemtar-trail\" align=\"center\">\r\n<P><A href=\"");
    // The empty key stands for the first page, as it does in SelectAlbum.
    AppendLink(pagePath, m_pages.AlbumPath(QByteArray()), encoder, page);
    Append(page, "\">");
    // An empty title would leave the link with nothing to click, so the first page's file name
    // stands in, added as text and not as markup.
    if (m_title.isEmpty()) {
      const QByteArray first = m_pages.AlbumPath(QByteArray());
      const QByteArray name = CPathTools::FileNameIn(first);
      AppendTextForPage(name.constData(), name.size(), encoder, page);
    } else {
      // The title is the user's own markup, as in the head.
      encoder.Append(m_title, EPageText::Shown, page);
    }
    Append(page, "</A>");
    for (int at : m_tree.Trail(m_nAlbum)) {
      const SAlbum& album = m_tree.Albums()[static_cast<size_t>(at)];
      Append(page, " &gt; ");
      // This is the folder the page belongs to, so its name is shown strong and without a link to
      // itself.
      if (at == m_nAlbum) {
        Append(page, "<STRONG>");
        AppendTextForPage(album.m_name.constData(), album.m_name.size(), encoder, page);
        Append(page, "</STRONG>");
        continue;
      }
      Append(page, "<A href=\"");
      AppendLink(pagePath, m_pages.AlbumPath(album.m_key), encoder, page);
      Append(page, "\">");
      AppendTextForPage(album.m_name.constData(), album.m_name.size(), encoder, page);
      Append(page, "</A>");
    }
    Append(page, "</P>\r\n</DIV>\r\n");
  }

  // In a block of their own, not as the entries' tables are, so a script
  // that counts the page's tables finds only the entries'.
  void AppendCards(const std::vector<int>& albums, const QByteArray& pagePath, CPageEncoder& encoder,
                   QByteArray* page) {
    if (albums.empty()) return;
    Append(page, "<DIV class=\"pemtar-folders\" align=\"center\">\r\n");
    for (int at : albums) {
      const SAlbum& album = m_tree.Albums()[static_cast<size_t>(at)];
      // Made once for the card and used twice, around the picture and around the name.
      QByteArray link;
      AppendLink(pagePath, m_pages.AlbumPath(album.m_key), encoder, &link);
      Append(page,
             "<TABLE border=\"1\" bgcolor=\"#009900\" class=\"pemtar-folder\">\r\n   <TBODY>\r\n    <TR>\r\n"
             "      <TD bgcolor=\"#ffffff\" align=\"center\"><A href=\"");
      page->append(link);
      Append(page, "\">");
      const SEntryMedia* cover = CoverOf(album);
      if (cover) {
        Append(page, "<IMG src=\"");
        AppendLink(pagePath, cover->m_path, encoder, page);
        Append(page, "\" width=\"");
        page->append(QByteArray::number(cover->m_nWidth));
        Append(page, "\" height=\"");
        page->append(QByteArray::number(cover->m_nHeight));
        Append(page, "\" border=\"0\" alt=\"\" loading=\"lazy\">");
      } else {
        Append(page, "<FONT size=\"7\">");
        // sizeof counts the closing zero, so one is taken off: the mark is 4 bytes of UTF-8 in an
        // array of 5.
        encoder.Append(kFolderMark, static_cast<qsizetype>(sizeof kFolderMark - 1), EPageText::Shown, page);
        Append(page, "</FONT>");
      }
      Append(page, "</A></TD>\r\n    </TR>\r\n    <TR>\r\n      <TD bgcolor=\"#ffffff\" align=\"center\"><A href=\"");
      page->append(link);
      Append(page, "\">");
      AppendTextForPage(album.m_name.constData(), album.m_name.size(), encoder, page);
      Append(page, "</A><BR>");
      encoder.Append(m_tree.CountsText(at), EPageText::Shown, page);
      Append(page, "</TD>\r\n    </TR>\r\n  </TBODY>\r\n</TABLE>\r\n<BR>\r\n");
    }
    Append(page, "</DIV>\r\n");
  }

  // The thumbnail of the folder's first picture, when one was made.
  const SEntryMedia* CoverOf(const SAlbum& album) const {
    // A negative m_firstPicture means the folder has no picture, and the media list may be shorter
    // than the file list, so the index is checked first. Only a sized picture with a path will do,
    // as the card writes its width and height.
    if (!m_pMedia || album.m_firstPicture < 0) return nullptr;
    const size_t index = static_cast<size_t>(album.m_firstPicture);
    if (index >= m_pMedia->size()) return nullptr;
    const SEntryMedia& media = (*m_pMedia)[index];
    if (media.m_form != EMediaForm::SizedPicture || media.m_path.isEmpty()) return nullptr;
    return &media;
  }

  const CAlbumTree& m_tree;
  const std::vector<SEntryMedia>* m_pMedia;
  const IAlbumPageSet& m_pages;
  const QByteArray m_title;
  const bool m_bAbsolute;
  const CRelativeLinker m_linker;
  int m_nAlbum = -1;
};

// A `perPage` of 0 or less means no paging: the limit becomes the largest int, so a set stays on
// one page.
CAlbumPages::CAlbumPages(CPageBuilder& builder, const CFileList& fileList, const std::vector<SEntryMedia>* media,
                         const SPageSettings& settings, int perPage)
    : m_builder(builder),
      m_fileList(fileList),
      m_pMedia(media),
      m_settings(settings),
      m_nPerPage(perPage > 0 ? perPage : std::numeric_limits<int>::max()),
      m_tree(fileList) {
  // The order here must match the order in which Build visits the sets. With entries 1 and 3
  // loose, 0 and 4 in one folder and 2 in the next, m_ordered holds 1, 3, 0, 4, 2.
  qsizetype bytes = 0;
  for (QByteArrayView entry : fileList) bytes += entry.size();
  m_ordered.Reserve(fileList.size(), bytes);
  for (size_t index : m_tree.Loose()) m_ordered.Append(fileList.at(index));
  for (const SAlbum& album : m_tree.Albums())
    for (size_t index : album.m_own) m_ordered.Append(fileList.at(index));
}

bool CAlbumPages::Build(IAlbumPageSet& pages) {
  CDecor decor(m_tree, m_pMedia, pages, m_settings.m_sTitle.toUtf8(), m_settings.m_nPath == 1);
  m_builder.UseDecor(&decor);
  m_builder.HoldWindow();
  // A folder's page opens at once, as a page of a set does, whatever its
  // pictures weigh.
  m_builder.UseLazyPictures(true);
  m_builder.ShareStatuses(&m_ordered, m_settings);
  // Where the current set begins in m_ordered. With 2 loose entries and folders of 2 and 1, the
  // sets begin at 0, 2 and 4.
  size_t first = 0;
  pages.SelectAlbum(QByteArray());
  bool bBuilt = BuildSet(m_tree.Loose(), first, m_settings, pages);
  first += m_tree.Loose().size();
  // A set that fails ends the loop, but the steps after it still run.
  for (size_t at = 0; bBuilt && at < m_tree.Albums().size(); ++at) {
    const SAlbum& album = m_tree.Albums()[at];
    // The decor and the page set must both move to the folder before its set is built, or the
    // cards and the way up would belong to one folder and the file names to another.
    decor.SetAlbum(static_cast<int>(at));
    pages.SelectAlbum(album.m_key);
    // The folder's name goes into the title as text, after the user's
    // own markup.
    SPageSettings settings = m_settings;
    const QString name = QString::fromUtf8(album.m_name).toHtmlEscaped();
    // Made from m_settings each time, so names do not pile up from folder to folder: the title
    // Trip and the folder Day 1 give Trip - Day 1.
    settings.m_sTitle = m_settings.m_sTitle.isEmpty() ? name : m_settings.m_sTitle + QStringLiteral(" - ") + name;
    bBuilt = BuildSet(album.m_own, first, settings, pages);
    first += album.m_own.size();
  }
  // Undone whether or not the build succeeded: `decor` ends with this call, and the builder would
  // be left pointing at it.
  m_builder.ShareStatuses(nullptr, m_settings);
  m_builder.UseDecor(nullptr);
  m_builder.UseProgressSpan(0, 0);
  m_builder.ReleaseWindow();
  m_builder.UseLazyPictures(false);
  return bBuilt;
}

// Two numberings meet here: entries[k] is an entry's index in the file list, which the media
// follows, while first + k is the place of the same entry in m_ordered.
bool CAlbumPages::BuildSet(const std::vector<size_t>& entries, size_t first, const SPageSettings& settings,
                           IAlbumPageSet& pages) {
  CFileList shown;
  qsizetype bytes = 0;
  for (size_t index : entries) bytes += m_fileList.at(index).size();
  shown.Reserve(entries.size(), bytes);
  std::vector<SEntryMedia> media;
  if (m_pMedia) media.reserve(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    shown.Append(m_ordered.at(first + k));
    const size_t index = entries[k];
    // An entry beyond the end of the media list gets an empty item, so that media[k] still belongs
    // to shown entry k.
    if (m_pMedia) media.push_back(index < m_pMedia->size() ? (*m_pMedia)[index] : SEntryMedia());
  }
  m_builder.UseMedia(m_pMedia ? &media : nullptr);
  // Places the set within the whole job: one that begins at 50 of 200 entries passes 50 and 200.
  m_builder.UseProgressSpan(static_cast<qint64>(first), static_cast<qint64>(m_fileList.size()));
  m_builder.SetStatusesFirst(first);
  const bool bBuilt = m_builder.BuildPages(shown, settings, m_nPerPage, pages);
  // `media` ends with this call, so the builder is pointed back at the full list first.
  m_builder.UseMedia(m_pMedia);
  return bBuilt;
}
