#pragma once

#include "PinyinReadings.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Finds sons by what a reader types: part of the name, the pinyin from any
// syllable on (`renmin`, `renmin ribao`), the initials from the start (`rmrb`)
// or part of the address; case and full width ignored. Built once per loading,
// entry by entry in the tree's order; a search scans every entry, which at
// 100,000 sons stays within a frame (bench/).
class SonIndex {
public:
    struct Entry {
        std::string root;
        std::string parent;
        std::string name;
        std::string address;
    };
    // Best first; within a rank, in the order added.
    enum class Rank { ExactName, NamePrefix, Initials, Other };
    struct Match {
        std::size_t entry;
        Rank rank;
        bool operator==(const Match &) const = default;
    };

    SonIndex() = default;
    SonIndex(const SonIndex &) = delete;
    SonIndex &operator=(const SonIndex &) = delete;

    // Returns the new entry's number, counting from 0.
    std::size_t add(Entry entry);
    std::size_t size() const { return entries_.size(); }
    const Entry &entry(std::size_t number) const { return entries_[number]; }

    // At most `limit` matches of `query`; none for a blank query. Initials
    // ranks a pinyin spelt from the name's first syllable alongside the initials.
    std::vector<Match> find(const QString &query, std::size_t limit) const;

private:
    using ReadingSet = std::uint32_t; // into readingSets_
    struct Folded {
        std::u16string name;
        std::u16string address;
        std::uint32_t firstSyllable; // into syllables_
        std::uint32_t syllableCount;
        std::uint64_t letters; // every a-z0-9 its name, address and readings hold: most entries fail a query on it alone
    };

    static std::u16string fold(const QString &text);
    ReadingSet readingSet(char32_t c);
    bool spells(const ReadingSet *syllables, std::size_t count, std::string_view query) const;
    bool initials(const ReadingSet *syllables, std::size_t count, std::string_view query) const;

    std::vector<Entry> entries_;
    std::vector<Folded> folded_;
    std::vector<ReadingSet> syllables_;                 // every entry's, one after another
    std::vector<std::vector<std::string>> readingSets_; // a character's readings
    std::vector<std::uint64_t> initialMasks_;           // per reading set: its readings' first letters, one bit each
    std::vector<std::uint64_t> letterMasks_;            // per reading set: every letter of its readings
    std::unordered_map<char32_t, ReadingSet> setOf_;
    std::map<std::vector<std::string>, ReadingSet> setByReadings_;
    PinyinReadings pinyin_;
};
