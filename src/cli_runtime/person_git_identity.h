// The person's git name and e-mail, which every run of the agent's commands
// gets: a run's home is not the person's (an approved run's is its own and
// empty, a confined run sees none of it), so git in a run would not know who
// commits. Read by the app from the person's own git configuration files
// ($XDG_CONFIG_HOME/git/config, or ~/.config/git/config, then ~/.gitconfig,
// the later winning as git reads them), only `user.name` and `user.email`:
// nothing else of those files reaches a run.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zarvo {

// `user.name` and `user.email` of one git configuration text, by their
// names ("name", "email"); a value that is not one line of text is left out.
std::map<std::string, std::string> git_user_of_config_text(std::string_view text);

// GIT_AUTHOR_NAME, GIT_COMMITTER_NAME (the name) and GIT_AUTHOR_EMAIL,
// GIT_COMMITTER_EMAIL (the e-mail), of what the person's files hold; those
// of a value the files do not hold are left out.
std::map<std::string, std::string> person_git_identity_variables();

}  // namespace zarvo
