// The wait for the knowledge index to be idle (no build marked or running):
// its status once it is, or null after `limitMs`.
const idle = async (limitMs) => {
  for (let waited = 0; waited < limitMs; waited += 250) {
    const status = await bridge.invoke("knowledge_get_index_status", {}).catch(() => null);
    if (status && !status.isBuilding && status.pendingCount === 0) return status;
    await sleep(250);
  }
  return null;
};
