// The page's content security policy inside the host: style attributes do
// nothing while style properties apply; foreign images are blocked while
// data: images load; nothing is evaluated as code.
const violations = [];
document.addEventListener('securitypolicyviolation', (event) => {
  violations.push(event.effectiveDirective + ' ' + event.blockedURI);
});

const box = document.createElement('div');
box.innerHTML = '<span id="byAttribute" style="color: rgb(1, 2, 3); display: block; width: 123px">x</span>' +
                '<span id="byProperty">y</span>';
document.body.appendChild(box);
const byAttribute = document.getElementById('byAttribute');
const byProperty = document.getElementById('byProperty');
assert(byAttribute.getAttribute('style'), 'the attribute stays in the document');
assert(getComputedStyle(byAttribute).color !== 'rgb(1, 2, 3)', 'a style attribute applied its colour');
assert(getComputedStyle(byAttribute).width !== '123px', 'a style attribute applied its width');
byProperty.style.color = 'rgb(4, 5, 6)';
byProperty.style.display = 'block';
byProperty.style.width = '77px';
assertEqual(getComputedStyle(byProperty).color, 'rgb(4, 5, 6)', 'style property colour');
assertEqual(getComputedStyle(byProperty).width, '77px', 'style property width');

const load = (src) => new Promise((resolve) => {
  const image = new Image();
  image.onload = () => resolve('load');
  image.onerror = () => resolve('error');
  image.src = src;
  document.body.appendChild(image);
});
const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
assertEqual(await load(pixel), 'load', 'a data: image loads');
assertEqual(await load('https://images.example.com/pixel.png'), 'error', 'a foreign image does not load');
await waitFor(() => violations.some((entry) => entry.startsWith('img-src https://images.example.com')), 2000);

let evaluated = 'no';
try { evaluated = eval('"yes"'); } catch (error) { evaluated = 'blocked'; }
assertEqual(evaluated, 'blocked', 'eval');
try { evaluated = new Function('return "yes"')(); } catch (error) { evaluated = 'blocked'; }
assertEqual(evaluated, 'blocked', 'new Function');

const injected = document.createElement('script');
injected.textContent = 'window.__inlineRan = true;';
document.body.appendChild(injected);
// An inline script runs, or is refused, while it is inserted.
assertEqual(window.__inlineRan, undefined, 'an inline script that is not the page\'s own');
return 'ok';
