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
// what the tree shows), and each son's node by the index's numbers; beside it
// an index of the branches' names, so that a search naming a branch (北京,
// beijing, bj) can list the papers under it.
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
    // The branches (the parents that hold sons) as an index of their names, which
    // index() has waited for; branch b holds the sons numbered from
    // branchStarts()[b] up to branchStarts()[b + 1].
    const SonIndex *branches() const { return branchIndex_.get(); }
    const std::vector<std::size_t> &branchStarts() const { return branchStarts_; }
    // The node of the index's son `entry`.
    CatalogueTree::Node node(std::size_t entry) const { return nodes_.at(entry); }

private:
    struct Built {
        std::unique_ptr<SonIndex> sons;
        std::unique_ptr<SonIndex> branches;
    };

    SonIndex::Sons sons_;
    SonIndex::Sons branchNames_;
    std::vector<std::size_t> branchStarts_;
    std::vector<CatalogueTree::Node> nodes_;
    std::future<Built> built_;
    std::unique_ptr<SonIndex> index_;
    std::unique_ptr<SonIndex> branchIndex_;
};
