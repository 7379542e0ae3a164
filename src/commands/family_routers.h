// The channel families of the dispatcher, one constant table each, defined in
// its router's file and listed here in the order in which the chain asks them
// (dispatch.cpp holds the chain itself). A family whose subsystem has not been
// built yet owns no channel.
#pragma once

#include "commands/channel_table.h"

namespace zarvo {

extern const ChannelFamily kAppFamily;                  // 1, system/app_router.cpp
extern const ChannelFamily kAudioFamily;                // 2
extern const ChannelFamily kVoiceFamily;                // 3
extern const ChannelFamily kOfficialAccountFamily;      // 4
extern const ChannelFamily kWechatOfficialFamily;       // 5
extern const ChannelFamily kPluginsFamily;              // 6
extern const ChannelFamily kSpacesFamily;               // 7
extern const ChannelFamily kEmbeddingFamily;            // 8
extern const ChannelFamily kBrandWorkspaceFamily;       // 9
extern const ChannelFamily kSubjectsFamily;             // 10
extern const ChannelFamily kFileFamily;                 // 11
extern const ChannelFamily kAssistantDaemonFamily;      // 12
extern const ChannelFamily kAccountsFamily;             // 13
extern const ChannelFamily kAdvisorsFamily;             // 14
extern const ChannelFamily kLibraryFamily;              // 15
extern const ChannelFamily kMcpFamily;                  // 16
extern const ChannelFamily kSkillsAiFamily;             // 17
extern const ChannelFamily kLlmReadinessFamily;         // 18
extern const ChannelFamily kGenerateFamily;             // 19
extern const ChannelFamily kGenerationFamily;           // 20
extern const ChannelFamily kMemoryFamily;               // 21, asked first by the workspace data router
extern const ChannelFamily kWorkspaceDataFamily;        // 21
extern const ChannelFamily kManuscriptsFamily;          // 22, the tree (commands/manuscripts/manuscripts_routers.cpp)
extern const ChannelFamily kManuscriptsPackageFamily;   // 22
extern const ChannelFamily kManuscriptsPostFamily;      // 22
extern const ChannelFamily kManuscriptsRichpostFamily;  // 22
extern const ChannelFamily kManuscriptsLayoutFamily;    // 22
extern const ChannelFamily kChatSessionsWanderFamily;   // 23
extern const ChannelFamily kSessionBridgeFamily;        // 24
extern const ChannelFamily kTorvaneFamily;              // 34
extern const ChannelFamily kCliRuntimeFamily;           // 26
extern const ChannelFamily kTeamRuntimeFamily;          // 27, asked first by the agent runs router
extern const ChannelFamily kAgentRunsFamily;            // 27
extern const ChannelFamily kTasksFamily;                // 27, asked last by the agent runs router

}  // namespace zarvo
