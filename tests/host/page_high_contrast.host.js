// High contrast in the real engine: the filter lies on the root element, and
// on a scrolled long page the side panel, a dialog's backdrop, the spotlight
// and the popup stay on the window.
await waitFor(() => typeof data !== 'undefined' && data && Array.isArray(path), 20000);
assert(CSS.supports('selector(:has(a))'), 'the engine reads :has');
data.pages.home.content = '<div>first</div>' + '<div>line</div>'.repeat(150) + '<div>last line with a target</div>';
render();
const settled = (element) => waitFor(() => element.getAnimations().length === 0, 20000);
const boxOf = (element) => {
  const r = element.getBoundingClientRect();
  return [Math.round(r.top), Math.round(r.left), Math.round(r.bottom), Math.round(r.right)];
};
const inView = (element) => {
  const [top, left, bottom, right] = boxOf(element);
  return top >= 0 && left >= 0 && bottom <= innerHeight && right <= innerWidth;
};

document.getElementById('highContrast').click();
assertEqual([getComputedStyle(document.documentElement).filter, getComputedStyle(document.body).filter],
  ['contrast(1.2)', 'none'], 'filters of the root and the body');
window.scrollTo(0, document.documentElement.scrollHeight);
await waitFor(() => scrollY > 1500, 20000);

const problems = [];
hamburger.click();
await settled(slidePanel);
if (JSON.stringify(boxOf(slidePanel).slice(0, 3)) !== JSON.stringify([0, 0, innerHeight])) problems.push('side panel at ' + boxOf(slidePanel));
if (!inView(document.getElementById('closeSidebar'))) problems.push('close button at ' + boxOf(document.getElementById('closeSidebar')));
if (!inView(searchBox)) problems.push('search box at ' + boxOf(searchBox));
document.getElementById('closeSidebar').click();
await settled(slidePanel);

helpModal.classList.add('open');
if (JSON.stringify(boxOf(helpModal)) !== JSON.stringify([0, 0, innerHeight, innerWidth])) problems.push('backdrop at ' + boxOf(helpModal));
if (!inView(helpModal.querySelector('.modal-content'))) problems.push('dialog box at ' + boxOf(helpModal.querySelector('.modal-content')));
helpModal.classList.remove('open');

startOnboardingMain();
await waitFor(() => spotlightTooltip.classList.contains('visible'), 20000);
await settled(spotlightTooltip);
if (JSON.stringify(boxOf(spotlightOverlay)) !== JSON.stringify([0, 0, innerHeight, innerWidth])) problems.push('spotlight at ' + boxOf(spotlightOverlay));
if (!inView(spotlightTooltip)) problems.push('tour text at ' + boxOf(spotlightTooltip));
finishOnboarding();

showPopup(300, 200, 'target');
const [popupTop, popupLeft] = boxOf(newPagePopup);
if (popupTop !== 200 || popupLeft !== 300) problems.push('popup at ' + boxOf(newPagePopup));
hidePopup();
assertEqual(problems, [], 'fixed layers on a scrolled page');
return 'ok';
