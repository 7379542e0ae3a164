// A small library of document blocks for the block search's tests.
#include "support/block_library.h"

#include "memory/memory_index.h"

namespace zarvo::testing {

DocumentBlockRecord library_block(int n, std::string source, std::string path, std::string text,
                                  std::optional<std::string> title) {
  DocumentBlockRecord b;
  b.document_id = source + "-" + path;
  b.block_id = b.document_id + "#" + std::to_string(n);
  b.source_id = std::move(source);
  b.root_path = "/r";
  b.relative_path = std::move(path);
  b.absolute_path = "/r/" + b.relative_path;
  b.title = std::move(title);
  b.block_index = n % 7;
  b.normalized_text = normalize_search_text(text);
  b.text = std::move(text);
  return b;
}

std::vector<DocumentBlockRecord> mixed_block_library(int rounds) {
  const char* const texts[] = {
      "The contract term is five years; either party may end the contract with notice.",
      "Breach of contract gives the other party a remedy in damages.",
      "本合同自双方签字之日起生效，违约方应当承担违约责任。",
      "劳动合同的解除应当提前三十日以书面形式通知劳动者。",
      "Mixed 合同 and contract law: 违约 means breach.",
      "qzxv is a rare word that appears once.",
      "Configuration files live in /etc; see the manual page of the server.",
      "保密协议约定的保密期限为五年。",
      "A short line.",
      "ab",
      "终止",
      "100% of the damages, with a_b and a%b written out.",
      "ÉCOLE and école and Straße: letters with case beyond ASCII.",
      "The CONTRACT in capitals, Contract at the start.",
      "the end of the text ends with 同法",
  };
  std::vector<DocumentBlockRecord> blocks;
  int n = 0;
  for (int round = 0; round < rounds; ++round)
    for (const char* text : texts) {
      const std::string path = (n % 4 == 0 ? "Docs/Notes-" : "docs/law-") + std::to_string((n * 7) % 11) + ".md";
      std::optional<std::string> title;
      if (n % 3 == 0) title = n % 2 ? "Contract Guide" : "合同指南";
      blocks.push_back(library_block(n, n % 5 == 4 ? "other" : "src", path, text, title));
      ++n;
    }
  return blocks;
}

}  // namespace zarvo::testing
