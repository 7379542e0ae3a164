// Archives view: the content archive profiles with their sample posts;
// profiles and samples are created, edited and deleted here.
import { invokeChannel, listen } from "../bridge";
import { callChannel } from "./channel_call";
import { element, show } from "./dom";
import "./workspace_data.css";

interface Profile {
  id: string;
  name: string;
  platform: string | null;
  goal: string | null;
  domain: string | null;
  audience: string | null;
  toneTags: string[];
}

interface Sample {
  id: string;
  profileId: string;
  title: string | null;
  content: string | null;
  excerpt: string | null;
  tags: string[];
  platform: string | null;
  sampleDate: string | null;
  isFeatured: number;
}

function field(form: HTMLElement, label: string, multiline = false): HTMLInputElement | HTMLTextAreaElement {
  const input = multiline ? element("textarea") : element("input");
  input.placeholder = label;
  input.setAttribute("aria-label", label);
  const row = element("label");
  row.className = "archive-field";
  row.append(element("span", label), input);
  form.append(row);
  return input;
}

function tagList(text: string): string[] {
  return text.split(/[,，]/).map((tag) => tag.trim()).filter((tag) => tag !== "");
}

// A delete button that asks once more before it acts.
function deleteButton(action: () => void): HTMLButtonElement {
  const button = element("button", "删除");
  let armed = false;
  button.addEventListener("click", () => {
    if (!armed) {
      armed = true;
      button.textContent = "确认删除";
      return;
    }
    action();
  });
  return button;
}

export function renderArchives(root: HTMLElement): () => void {
  root.replaceChildren(element("h2", "档案"));
  const message = element("p");
  message.className = "muted";

  // Profile form: creates, or saves the profile being edited.
  const profileForm = element("form");
  profileForm.className = "archive-form";
  const name = field(profileForm, "名称");
  const platform = field(profileForm, "平台");
  const goal = field(profileForm, "目标");
  const domain = field(profileForm, "领域");
  const audience = field(profileForm, "受众");
  const tone = field(profileForm, "语气标签（逗号分隔）");
  const saveProfile = element("button", "新建档案");
  saveProfile.type = "submit";
  profileForm.append(saveProfile);
  let editingProfile: string | null = null;

  const profileList = element("ul");
  profileList.className = "archive-list";
  const sampleBox = element("section");
  sampleBox.className = "archive-samples";
  root.append(profileForm, message, profileList, sampleBox);

  let selected: Profile | null = null;
  const fail = (error: unknown) => {
    message.textContent = show(error);
    message.className = "error";
  };

  const resetProfileForm = () => {
    editingProfile = null;
    for (const input of [name, platform, goal, domain, audience, tone]) input.value = "";
    saveProfile.textContent = "新建档案";
  };

  const loadProfiles = () => {
    invokeChannel("archives:list").then((value) => {
      const profiles = (value as Profile[]) ?? [];
      profileList.replaceChildren();
      if (profiles.length === 0) profileList.append(element("li", "（还没有档案）"));
      for (const profile of profiles) {
        const item = element("li");
        const open = element("button", profile.name);
        open.className = "archive-open";
        open.addEventListener("click", () => selectProfile(profile));
        const details = element("span", [profile.platform, profile.domain].filter(Boolean).join(" · "));
        details.className = "muted";
        const edit = element("button", "编辑");
        edit.addEventListener("click", () => {
          editingProfile = profile.id;
          name.value = profile.name;
          platform.value = profile.platform ?? "";
          goal.value = profile.goal ?? "";
          domain.value = profile.domain ?? "";
          audience.value = profile.audience ?? "";
          tone.value = profile.toneTags.join(", ");
          saveProfile.textContent = "保存档案";
        });
        const remove = deleteButton(() => {
          invokeChannel("archives:delete", profile.id).then(() => {
            if (selected?.id === profile.id) selectProfile(null);
            loadProfiles();
          }, fail);
        });
        item.append(open, details, edit, remove);
        profileList.append(item);
      }
    }, fail);
  };

  profileForm.addEventListener("submit", (event) => {
    event.preventDefault();
    const payload = {
      name: name.value,
      platform: platform.value,
      goal: goal.value,
      domain: domain.value,
      audience: audience.value,
      toneTags: tagList(tone.value),
    };
    const request = editingProfile
      ? callChannel("archives:update", { id: editingProfile, ...payload })
      : invokeChannel("archives:create", payload);
    request.then(() => {
      message.textContent = "";
      resetProfileForm();
      loadProfiles();
    }, fail);
  });

  // Samples of the selected profile.
  const sampleForm = element("form");
  sampleForm.className = "archive-form";
  const title = field(sampleForm, "标题");
  const content = field(sampleForm, "正文", true);
  const tags = field(sampleForm, "标签（逗号分隔）");
  const samplePlatform = field(sampleForm, "平台");
  const sampleDate = field(sampleForm, "日期");
  const sourceUrl = field(sampleForm, "来源链接");
  const featuredRow = element("label");
  const featured = element("input");
  featured.type = "checkbox";
  featuredRow.append(featured, element("span", "精选"));
  const saveSample = element("button", "添加样本");
  saveSample.type = "submit";
  sampleForm.append(featuredRow, saveSample);
  const sampleList = element("ul");
  sampleList.className = "archive-list";
  let editingSample: string | null = null;

  const resetSampleForm = () => {
    editingSample = null;
    for (const input of [title, content, tags, samplePlatform, sampleDate, sourceUrl]) input.value = "";
    featured.checked = false;
    sourceUrl.disabled = false;
    saveSample.textContent = "添加样本";
  };

  const loadSamples = () => {
    if (!selected) return;
    const profileId = selected.id;
    invokeChannel("archives:samples:list", profileId).then((value) => {
      if (selected?.id !== profileId) return;
      const samples = (value as Sample[]) ?? [];
      sampleList.replaceChildren();
      if (samples.length === 0) sampleList.append(element("li", "（还没有样本）"));
      for (const sample of samples) {
        const item = element("li");
        const head = element("strong", (sample.isFeatured === 1 ? "★ " : "") + (sample.title ?? "（无标题）"));
        const excerpt = element("p", sample.excerpt ?? "");
        excerpt.className = "muted";
        const edit = element("button", "编辑");
        edit.addEventListener("click", () => {
          editingSample = sample.id;
          title.value = sample.title ?? "";
          content.value = sample.content ?? "";
          tags.value = sample.tags.join(", ");
          samplePlatform.value = sample.platform ?? "";
          sampleDate.value = sample.sampleDate ?? "";
          sourceUrl.value = "";
          // The source link is kept from the sample's creation.
          sourceUrl.disabled = true;
          featured.checked = sample.isFeatured === 1;
          saveSample.textContent = "保存样本";
        });
        const remove = deleteButton(() => {
          invokeChannel("archives:samples:delete", sample.id).then(loadSamples, fail);
        });
        item.append(head, excerpt, edit, remove);
        sampleList.append(item);
      }
    }, fail);
  };

  sampleForm.addEventListener("submit", (event) => {
    event.preventDefault();
    if (!selected) return;
    const payload = {
      profileId: selected.id,
      title: title.value,
      content: content.value,
      tags: tagList(tags.value),
      platform: samplePlatform.value,
      sampleDate: sampleDate.value,
      isFeatured: featured.checked,
    };
    const request = editingSample
      ? callChannel("archives:samples:update", { id: editingSample, ...payload })
      : invokeChannel("archives:samples:create", { ...payload, sourceUrl: sourceUrl.value });
    request.then(() => {
      message.textContent = "";
      resetSampleForm();
      loadSamples();
    }, fail);
  });

  function selectProfile(profile: Profile | null): void {
    selected = profile;
    resetSampleForm();
    if (!profile) {
      sampleBox.replaceChildren();
      return;
    }
    sampleBox.replaceChildren(element("h3", `${profile.name} 的样本`), sampleForm, sampleList);
    loadSamples();
  }

  // A sample made elsewhere (by the agent) shows up in the open profile.
  const stop = listen("archives:sample-created", (payload) => {
    if (selected && (payload as { profileId?: string })?.profileId === selected.id) loadSamples();
  });
  loadProfiles();
  return stop;
}
