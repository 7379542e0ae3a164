// What the checks that pick files with the forms' choosers share
// (`chosen-files`, `kept-forms`): files handed to the chooser named `label`
// as a person's pick would.
const pick = (label, files) => {
  const input = field(label);
  if (!input) return false;
  const chosen = new DataTransfer();
  for (const file of files) chosen.items.add(file);
  input.files = chosen.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  return true;
};
