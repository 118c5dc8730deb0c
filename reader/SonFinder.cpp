#include "SonFinder.h"

CatalogueLoader::SonAdded SonFinder::gather() {
    sons_ = {};
    branchNames_ = {};
    branchStarts_.clear();
    nodes_.clear();
    built_ = {};
    index_.reset();
    branchIndex_.reset();
    // The loading lists a parent's sons together, so a branch is a run of sons.
    return [this, root = std::string(), parent = std::string()](const CatalogueLoader::Son &son) mutable {
        if (branchStarts_.empty() || son.root != root || son.parent != parent) {
            root = son.root;
            parent = son.parent;
            branchNames_.add(root, parent, parent, {});
            branchStarts_.push_back(sons_.size());
        }
        sons_.add(son.root, son.parent, son.name, son.address);
        nodes_.push_back(son.node);
    };
}

void SonFinder::loadingEnded() {
    branchStarts_.push_back(sons_.size());
    built_ = std::async(std::launch::async, [sons = std::move(sons_), branches = std::move(branchNames_)]() mutable {
        return Built{std::make_unique<SonIndex>(std::move(sons)), std::make_unique<SonIndex>(std::move(branches))};
    });
    sons_ = {};
    branchNames_ = {};
}

const SonIndex *SonFinder::index() {
    if (built_.valid()) {
        Built built = built_.get();
        index_ = std::move(built.sons);
        branchIndex_ = std::move(built.branches);
    }
    return index_.get();
}
