#pragma once

#include "catalogue/CatalogueLoader.h"
#include "catalogue/CatalogueTree.h"
#include "catalogue/SonIndex.h"

#include <cstddef>
#include <future>
#include <memory>
#include <vector>

// The son search's side of one loading of the tree: the sons gathered as the
// loading reports them, the index built from them apart from the window's thread
// once the loading ends (also when it fails part-way, so that the search finds
// what the tree shows), and each son's node by the index's numbers.
class SonFinder {
public:
    // Forgets the last loading's sons and index; what it returns takes this one's.
    CatalogueLoader::SonAdded gather();
    // The loading ended, whichever way: the index starts building.
    void loadingEnded();
    // The index, waited for the first time it is asked for (ICU's pinyin rules
    // alone take about 0.2 s to set up, which start-up need not wait for); null
    // before any loading ended.
    const SonIndex *index();
    // The node of the index's son `entry`.
    CatalogueTree::Node node(std::size_t entry) const { return nodes_.at(entry); }

private:
    SonIndex::Sons sons_;
    std::vector<CatalogueTree::Node> nodes_;
    std::future<std::unique_ptr<SonIndex>> built_;
    std::unique_ptr<SonIndex> index_;
};
