#pragma once

// Every text the program shows or writes into a page, kept once, in UTF-8.
// The page builder converts the page's fixed texts into the page's code page;
// the windows and the command line show them as Unicode.
namespace SystemTexts {

constexpr const char kMainCaption[] = "Quorvane Ver1.1";
constexpr const char kSettingsCaption[] = "HTML設定";
constexpr const char kProgressCaption[] = "Quorvane";

constexpr const char kOleInitFailed[] =
    "OLE の初期化に失敗しました。 OLE ﾗｲﾌﾞﾗﾘのﾊﾞｰｼﾞｮﾝが正しいことを確認してください。";

constexpr const char kCaptionError1[] = "Errer Lv.1";
constexpr const char kCaptionError2[] = "Errer Lv.2";
constexpr const char kCaptionError3[] = "Errer Lv.3";
constexpr const char kCaptionNotice[] = "Vexbyより";
constexpr const char kCaptionRemedy[] = "対策";

constexpr const char kTooManyExtensions[] = "拡張子の種類が、９９９を超えました。";
constexpr const char kTooManyExtensionsRemedy[] =
    "著者に連絡し最大個数を増やしてもらうか、あきらめてください(ToT)";
constexpr const char kNoSavePath[] = "保存パスが指定されていません。";
constexpr const char kCreatingPage[] = "HTMLファイルを作成しています・・・";
constexpr const char kStopped[] = "中断しました。";
constexpr const char kPageCreatedOpen[] = "HTMLファイルを作成しました。開きますか？";
constexpr const char kWriteFailed[] = "データの書き込みに失敗しました。";
// A page that was written but that the desktop could not open: then why, on
// a line of its own, and the page's path on the next.
constexpr const char kPageWrittenNotOpened[] = "ページは書き込みました。ブラウザで開けませんでした。";
constexpr const char kOpenerNotStarted[] = "ブラウザを開くプログラム（xdg-open）を起動できませんでした。";
constexpr const char kNoProgramForHtml[] = "HTML ファイルを開くプログラムがありません。";
constexpr const char kOpenerFailed[] = "ブラウザを開くプログラムがエラーで終了しました。";
// Followed by the missing packages' names on a line of their own.
constexpr const char kPlayerPackagesMissing[] =
    "ブラウザで再生するには、次のパッケージをインストールしてください。";

// Page text.
constexpr const char kPlay[] = "再生";
constexpr const char kOpen[] = "開く";
constexpr const char kSizeLabel[] = "サイズ：";
constexpr const char kCreatedLabel[] = "作成日：";
constexpr const char kUpdatedLabel[] = "更新日：";
constexpr const char kTakenLabel[] = "撮影日：";
constexpr const char kDimensionsLabel[] = "寸法：";
constexpr const char kDimensionsBy[] = "×";
constexpr const char kDurationLabel[] = "長さ：";
// The links between the pages of a set, and the line that says which
// entries a page holds: the whole count, then the first and the last.
constexpr const char kPagePrevious[] = "前へ";
constexpr const char kPageNext[] = "次へ";
constexpr const char kPageGap[] = "…";
constexpr const char kPageCount[] = "%1件中 %2–%3件";

// Main window labels.
constexpr const char kBoxHtml[] = "ｈｔｍl";
constexpr const char kBoxJpg[] = "jpg";
constexpr const char kBoxGif[] = "gif";
constexpr const char kBoxMid[] = "mid";
constexpr const char kBoxMp3[] = "mp3";
constexpr const char kBoxMov[] = "mov";
constexpr const char kBoxMpg[] = "mpg";
constexpr const char kBoxAll[] = "すべて(&A)";
constexpr const char kBoxSubfolders[] = "サブフォルダも読み込む";
constexpr const char kButtonClear[] = "クリア(&L)";
constexpr const char kButtonCreate[] = "作成(&C)";
constexpr const char kButtonExit[] = "終了(&X)";
constexpr const char kGroupExtensions[] = "View対象-拡張子(&E)";
constexpr const char kLabelOther[] = "その他(&O)(例：wrd,xcl,bmp)";
constexpr const char kGroupFiles[] = "View対象-ファイル(&F)";
constexpr const char kLabelDragDrop[] = "*ドラッグ＆ドロップ";
// The file list as a screen reader names it, and its count.
constexpr const char kListFilesName[] = "ファイル一覧";
constexpr const char kListFilesCount[] = "%1件";
// The file list's menu, and the titles of the choosers it opens.
constexpr const char kMenuAddFiles[] = "ファイルを追加(&A)...";
constexpr const char kMenuAddFolder[] = "フォルダーを追加(&D)...";
constexpr const char kMenuPaste[] = "貼り付け(&P)";
constexpr const char kChooseFilesCaption[] = "ファイルを追加";
constexpr const char kChooseFolderCaption[] = "フォルダーを追加";

// Settings dialog labels.
constexpr const char kButtonSavePath[] = "保存パス(&O)";
constexpr const char kRadioRelative[] = "相対";
constexpr const char kRadioAbsolute[] = "絶対";
constexpr const char kRadioNameOnly[] = "名前だけ";
constexpr const char kRadioFullPath[] = "絶対パス";
constexpr const char kRadioNotShown[] = "表示しない";
constexpr const char kBoxShowSize[] = "サイズを表示(&Z)";
constexpr const char kBoxShowCreated[] = "作成日を表示(&E)";
constexpr const char kBoxShowUpdated[] = "更新日を表示(&U)";
constexpr const char kBoxShowTaken[] = "撮影日を表示(&K)";
constexpr const char kBoxShowDimensions[] = "寸法を表示(&M)";
constexpr const char kBoxShowDuration[] = "長さを表示(&G)";
constexpr const char kBoxThumbnail[] = "サムネイルで表示(&T)";
constexpr const char kBoxPlayer[] = "ブラウザで再生(&P)";
constexpr const char kBoxViewer[] = "検索と並べ替え(&V)";
constexpr const char kBoxPerPage[] = "ページを分ける(&D)";
constexpr const char kLabelPerPage[] = "件ごと";
constexpr const char kBoxAlbums[] = "フォルダーごとのページ(&F)";
constexpr const char kButtonRun[] = "上記設定で実行(&R)";
constexpr const char kButtonCancelKey[] = "ｷｬﾝｾﾙ(&C)";
constexpr const char kGroupLink[] = "リンク(&L)";
constexpr const char kGroupFileName[] = "ファイル名(&N)";
constexpr const char kLabelSavePath[] = "保存パス(&S)：（相対時には基本パスとなります)";
constexpr const char kGroupHtmlStyle[] = "HTMLスタイル(&H)";
constexpr const char kLabelTitle[] = "タイトル：";
constexpr const char kLabelRelativeHint[] = "　ファイルを動かす方、CDRに焼く方は相対";
constexpr const char kLabelAbsoluteHint[] = "＊対象ファイルを動かさない人は絶対";

// Progress window.
constexpr const char kButtonCancel[] = "ｷｬﾝｾﾙ";
// In the form of every later figure, so no window shows two forms.
constexpr const char kPercentInitial[] = "0%";

// Save-file dialog filters.
constexpr const char kFilterHtml[] = "HTMLﾄﾞｷｭﾒﾝﾄ(*.htm)";
constexpr const char kFilterAll[] = "すべてのファイル(*.*)";

// Message box buttons.
constexpr const char kButtonOk[] = "OK";
constexpr const char kButtonYes[] = "はい(&Y)";
constexpr const char kButtonNo[] = "いいえ(&N)";

}  // namespace SystemTexts
