#pragma once

class IFactsReader;
class IPlayableMaker;
class IThumbnailMaker;

// The modules a page job may have make files for its entries. The program
// and the command line pass the real ones; a maker left null is never asked,
// whatever the settings say.
struct SMediaMakers {
  IThumbnailMaker* m_pThumbnails = nullptr;
  IPlayableMaker* m_pPlayables = nullptr;
  IFactsReader* m_pFacts = nullptr;
};
