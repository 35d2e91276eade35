/*
 * Checks how text becomes weighted terms and how command descriptions become vectors. The
 * vectorizer splits text into words and pairs, learns from a set of documents how many contain a
 * term, and then weighs new text with those counts. The engine does this once for all commands and
 * keeps the vectors beside a lookup by name.
 */
#include "Services/TfidfVectorizer.h"

#include "CommandSearchFixtures.h"
#include "Services/CommandDescriptionService.h"
#include "Services/CommandEmbeddingEngine.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TfidfVectorizer, TermsAreWordsThenNeighbouringPairs)
{
    const TfidfVectorizer vectorizer;
    EXPECT_EQ(vectorizer.stopwords().size(), 38);
    // The stopwords "to" and "a" go before the pairs are formed, so "files" and "remote" become
    // neighbours.
    EXPECT_EQ(vectorizer.terms(QStringLiteral("Copy files to a remote host")),
              (QStringList{"copy", "files", "remote", "host", "copy_files", "files_remote", "remote_host"}));
    EXPECT_EQ(vectorizer.terms(QStringLiteral("ls")), QStringList{QStringLiteral("ls")});
    EXPECT_EQ(vectorizer.tokenize(QStringLiteral("Make, make & MAKE--it")), (QStringList{"make", "make", "make", "it"}));
    // Single letters give no terms either, so nothing is left of this text.
    EXPECT_TRUE(vectorizer.terms(QStringLiteral("the a of x y, z!")).isEmpty());
}

TEST(TfidfVectorizer, WeightsAreFrequencyTimesInverseDocumentFrequency)
{
    LogCapture log;
    TfidfVectorizer vectorizer;
    // Five terms: copy, list, files, copy_files and list_files. A term's inverse frequency is
    // ln(documents / documents with it): ln(2/1) for copy, ln(2/2) = 0 for files.
    const QList<TfidfVector> vectors = vectorizer.fitTransform({{"cp", "copy files"}, {"ls", "list files"}});
    EXPECT_TRUE(log.contains(QStringLiteral("Quillora.TfidfVectorizer: Fitted TF-IDF on 2 documents with 5 unique terms")));
    EXPECT_EQ(vectorizer.totalDocuments(), 2);
    EXPECT_EQ(vectorizer.documentFrequency().value(QStringLiteral("files")), 2);
    ASSERT_EQ(vectors.size(), 2);
    const TfidfVector& cp = vectors[0];
    EXPECT_EQ(cp.documentId, QStringLiteral("cp"));
    EXPECT_EQ(cp.termWeights.size(), 3);
    // The default of -1 tells a stored 0 from a missing term.
    EXPECT_DOUBLE_EQ(cp.termWeights.value(QStringLiteral("files"), -1), 0.0);  // in every document, kept at 0
    EXPECT_DOUBLE_EQ(cp.termWeights.value(QStringLiteral("copy")), std::log(2.0));
    EXPECT_DOUBLE_EQ(cp.termWeights.value(QStringLiteral("copy_files")), std::log(2.0));
    EXPECT_FALSE(vectors[1].termWeights.contains(QStringLiteral("copy_files")));
    EXPECT_DOUBLE_EQ(cp.magnitude, std::sqrt(2 * std::log(2.0) * std::log(2.0)));

    // copy twice and files once: frequencies 1.0 and 0.5; an unseen term counts as in one document.
    const TfidfVector twice = vectorizer.transform(QStringLiteral("x"), QStringLiteral("copy copy files"));
    EXPECT_DOUBLE_EQ(twice.termWeights.value(QStringLiteral("copy")), std::log(2.0));
    EXPECT_DOUBLE_EQ(twice.termWeights.value(QStringLiteral("files")), 0.0);
    // The pair occurs once and the commonest term twice, so its frequency is 1/2. It was never
    // fitted, so it counts as in one document: 0.5 × ln(2/1).
    EXPECT_DOUBLE_EQ(twice.termWeights.value(QStringLiteral("copy_copy")), 0.5 * std::log(2.0));

    // Text made of stopwords alone gives an empty vector of length 0.
    const TfidfVector empty = vectorizer.transform(QStringLiteral("e"), QStringLiteral("to a the"));
    EXPECT_TRUE(empty.termWeights.isEmpty());
    EXPECT_EQ(empty.magnitude, 0.0);
}

TEST(CommandEmbeddingEngine, VectorisesEveryDescriptionOnce)
{
    const CommandDescriptionService descriptions(CommandSearchFixtures::commands(R"(
        {"name": "cp", "description": "copy files"},
        {"name": "LS", "description": "list files"}
    )"));
    CommandEmbeddingEngine engine(descriptions);
    {
        LogCapture log;
        engine.initialize();
        // Each document has three words and two pairs; "files" is shared, which leaves 5 + 5 - 1 =
        // 9.
        EXPECT_TRUE(log.contains(QStringLiteral("Fitted TF-IDF on 2 documents with 9 unique terms")));
        EXPECT_TRUE(log.contains(QStringLiteral("Quillora.CommandEmbeddingEngine: Initialized command embeddings for 2 commands")));
    }
    EXPECT_TRUE(engine.isInitialized());
    ASSERT_EQ(engine.commandVectors().size(), 2);
    EXPECT_EQ(engine.commandVectors()[1].documentId, QStringLiteral("LS"));
    // The document is the name and the description: "ls" is a term of its own.
    EXPECT_DOUBLE_EQ(engine.commandVectors()[1].termWeights.value(QStringLiteral("ls_list")), std::log(2.0));
    // The lookup is keyed by the lower-case name, while the vector's document ID keeps "LS" as
    // written.
    EXPECT_EQ(engine.commandLookup().value(QStringLiteral("ls")).description, QStringLiteral("list files"));

    LogCapture again;
    // A second call neither fits nor logs again.
    engine.initialize();
    EXPECT_TRUE(again.lines().isEmpty());
    EXPECT_EQ(engine.commandVectors().size(), 2);
}

TEST(CommandEmbeddingEngine, NoDescriptionsGiveNoVectors)
{
    // Without descriptions the engine still initializes, with zero documents.
    const CommandDescriptionService descriptions(CommandSearchFixtures::missing());
    CommandEmbeddingEngine engine(descriptions);
    LogCapture log;
    engine.initialize();
    EXPECT_TRUE(engine.commandVectors().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Fitted TF-IDF on 0 documents with 0 unique terms")));
    EXPECT_TRUE(log.contains(QStringLiteral("Initialized command embeddings for 0 commands")));
}

} // namespace
